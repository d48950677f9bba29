// The byte writer below the snapshot and text files: bytes across several flushes, and closing what never opened.
#include "save/buffered_file_writer.h"
#include "os/text_convert.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

TEST(BufferedFileWriter, BytesAcrossSeveralFlushesArriveInOrder)
{
    test::TempDir dir;
    const auto path = dir / "out.bin";
    CBufferedFileWriter writer;
    ASSERT_TRUE(writer.Create(FromFsPath(path)));
    std::string expected;
    for (int i = 0; expected.size() < 3 * CBufferedFileWriter::kFlushSize; ++i) {
        const std::string piece = std::to_string(i) + ",";
        writer.Append(piece.data(), piece.size());
        writer.Buffer() += "x";
        expected += piece + "x";
        ASSERT_TRUE(writer.FlushIfFull());
        ASSERT_LT(writer.Buffer().size(), CBufferedFileWriter::kFlushSize);
    }
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(test::ReadAll(path), expected);
}

TEST(BufferedFileWriter, AFileThatWasNeverCreatedDoesNotCloseAsWritten)
{
    CBufferedFileWriter writer;
    writer.Append("abc", 3);
    EXPECT_FALSE(writer.Close());
}

}  // namespace
}  // namespace vt
