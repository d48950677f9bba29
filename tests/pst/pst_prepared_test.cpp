// Messages laid out ahead of their commit, on other threads: the file is the same as when added directly.
#include "pst_test_util.h"

#include "pst/pst_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace vt::pst;
using namespace vt::pst::test;

namespace {

MailSpec Mail(int i)
{
    MailSpec m;
    m.subject = "mail " + std::to_string(i);
    m.body = "body of mail " + std::to_string(i);
    m.to = {{"Bob", "bob@example.com"}};
    if (i % 5 == 0) {
        std::string name = std::to_string(i);
        name.insert(0, 1, 'a');
        name += ".bin";
        m.attachments = {{name, std::string(30000 + i, static_cast<char>('a' + i % 26))}};
    }
    if (i == 77)  // laid out over several chunks of the stage
        m.attachments = {{"large.bin", std::string(3u << 20, 'L')}};
    if (i % 7 == 0)
        m.embeddedSubject = "inner " + std::to_string(i);
    if (i % 3 == 0)
        m.body = std::string(12000, 'b') + m.body;  // too big for the heap: a subnode
    return m;
}

/// A named property of its own for each thread, so that names are added from several threads at once.
MessageData WithThreadName(MessageData m, int thread)
{
    Property p;
    p.type = PropType::Unicode;
    p.value = u"thread value";
    p.named = std::make_shared<NamedPropertyName>(NamedPropertyName{
        std::string("\x29\x03\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16), 0,
        U16("X-Thread-" + std::to_string(thread))});
    m.props.Set(p);
    return m;
}

std::vector<std::string> Lines(const std::vector<std::pair<std::string, MailSpec>>& expect)
{
    std::vector<std::string> lines;
    for (const auto& [folder, mail] : expect) lines.push_back(ExpectedLine(folder, mail, true));
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace

TEST(PstPrepared, MessagesLaidOutOnSeveralThreadsArriveIntact)
{
    TempDir dir;
    const std::wstring path = dir.File("prepared.pst");
    std::string err;
    auto pst = PstFile::Create(path, u"Prepared", err);
    ASSERT_TRUE(pst) << err;

    constexpr int kThreads = 4;
    constexpr int kPerThread = 40;
    std::vector<PreparedMessage> prepared(kThreads * kPerThread);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&, t] {
            for (int k = 0; k < kPerThread; ++k) {
                const int i = t * kPerThread + k;
                prepared[i] = pst->PrepareMessage(WithThreadName(BuildMessage(Mail(i)), t));
            }
        });
    // Meanwhile the owner goes on with the store: folders and messages added directly.
    std::vector<std::pair<std::string, MailSpec>> expect;
    const NodeId other = pst->CreateFolder(pst->TopOfPersonalFolders(), u"Other");
    ASSERT_NE(other, 0u) << pst->LastError();
    for (int i = 1000; i < 1020; ++i) {
        ASSERT_NE(pst->AddMessage(other, WithThreadName(BuildMessage(Mail(i)), 9)), 0u) << pst->LastError();
        expect.push_back({"Other", Mail(i)});
    }
    for (auto& w : workers) w.join();

    // Committed out of the order they were laid out in, as a pipeline may hand them over.
    std::vector<NodeId> ids;
    for (int k = 0; k < kPerThread; ++k)
        for (int t = kThreads - 1; t >= 0; --t) {
            const int i = t * kPerThread + k;
            const NodeId id = pst->AddPrepared(pst->Inbox(), std::move(prepared[i]));
            ASSERT_NE(id, 0u) << pst->LastError();
            ids.push_back(id);
            expect.push_back({"Inbox", Mail(i)});
        }
    MessageData back;
    ASSERT_TRUE(pst->ReadMessage(ids.back(), back)) << pst->LastError();
    bool named = false;
    for (const auto& p : back.props.All())
        named = named || (p.named && p.named->name == u"X-Thread-0");
    EXPECT_TRUE(named);
    ASSERT_TRUE(pst->Close()) << pst->LastError();

    const auto problems = VerifyPstFile(path);
    ASSERT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(ReadBack("readpst", path, dir.Path() / "r"), Lines(expect));
    EXPECT_EQ(ReadBack("pffexport", path, dir.Path() / "p").size(), expect.size());
}

TEST(PstPrepared, RefusedOrDroppedLayoutsLeaveNothingBehind)
{
    TempDir dir;
    const std::wstring path = dir.File("refused.pst");
    const std::wstring otherPath = dir.File("other.pst");
    StoreLimits limits;
    limits.contentsHeapBytes = 4000;  // a folder fills after a few dozen mails
    std::string err;
    auto pst = PstFile::Create(path, u"Refused", err, limits);
    auto other = PstFile::Create(otherPath, u"Other", err);
    ASSERT_TRUE(pst && other) << err;
    std::vector<std::pair<std::string, MailSpec>> expect;

    struct Case {
        const char* name;
        std::function<PreparedMessage()> make;
        const char* reason;
    };
    const Case cases[] = {
        {"empty", [] { return PreparedMessage(); }, "not prepared for this store"},
        {"another store's", [&] { return other->PrepareMessage(BuildMessage(Mail(1))); },
         "not prepared for this store"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pst->AddPrepared(pst->Inbox(), c.make()), 0u) << c.name;
        EXPECT_NE(pst->LastError().find(c.reason), std::string::npos) << c.name << ": " << pst->LastError();
    }
    // laid out and never added
    for (int i = 0; i < 5; ++i) (void)pst->PrepareMessage(BuildMessage(Mail(500 + i)));
    // a full folder refuses a prepared message as it refuses a direct one
    bool refused = false;
    for (int i = 0; i < 1000 && !refused; ++i) {
        if (pst->AddPrepared(pst->Inbox(), pst->PrepareMessage(BuildMessage(Mail(i)))) == 0) {
            EXPECT_NE(pst->LastError().find("as many messages as one folder"), std::string::npos) << pst->LastError();
            refused = true;
        } else {
            expect.push_back({"Inbox", Mail(i)});
        }
    }
    EXPECT_TRUE(refused);
    ASSERT_TRUE(pst->Close()) << pst->LastError();
    ASSERT_TRUE(other->Close()) << other->LastError();

    const auto problems = VerifyPstFile(path);
    ASSERT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(ReadBack("readpst", path, dir.Path() / "r"), Lines(expect));
}
