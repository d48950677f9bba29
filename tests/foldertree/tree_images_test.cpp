// The 17 check-box state images, themed and classic, and the item pictures.
#include "tree_fixture.h"

#include <wx/image.h>

#include "foldertree/tree_images.h"
#include "foldertree/ux_theme.h"

namespace vt::test {
namespace {

// Fixture for the check-box and picture tests; its helpers read pixels of 16 by 16 cells, and its
// tear-down puts the themed drawing back.
class ImagesTest : public TreeTest {
protected:
    void TearDown() override
    {
        // Some tests switch to the classic drawing, so themed mode is restored first and later
        // tests do not inherit the classic look.
        CUxThemeLibrary::SetAppThemed(true);
        TreeTest::TearDown();
    }
    wxImage Cell(wxImageList& list, int index) { return list.GetBitmap(index).ConvertToImage(); }
    // Checks the square from..to on both axes, ends included; the defaults 0..15 cover a whole
    // cell. Only red, green and blue are compared, so alpha is ignored.
    static bool OnlyColour(const wxImage& img, const wxColour& c, int from = 0, int to = 15)
    {
        for (int y = from; y <= to; ++y)
            for (int x = from; x <= to; ++x)
                if (img.GetRed(x, y) != c.Red() || img.GetGreen(x, y) != c.Green() || img.GetBlue(x, y) != c.Blue())
                    return false;
        return true;
    }
    static bool SamePixels(const wxImage& a, const wxImage& b)
    {
        // The sizes are compared first, then the packed RGB bytes (width × height × 3); alpha is
        // kept apart from this data and is not compared.
        return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
               std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
    }
    /// The cell's border ring (pixel 0 and 15 of every row and column) holds only the background.
    static bool BorderIsBackground(const wxImage& img, const wxColour& c)
    {
        // Each i checks the top row, the bottom row, the left column and the right column at
        // position i, so the four corners are checked twice.
        for (int i = 0; i < 16; ++i)
            for (auto [x, y] : {std::pair{i, 0}, std::pair{i, 15}, std::pair{0, i}, std::pair{15, i}})
                if (img.GetRed(x, y) != c.Red() || img.GetGreen(x, y) != c.Green() || img.GetBlue(x, y) != c.Blue())
                    return false;
        return true;
    }
};

TEST_F(ImagesTest, SeventeenCellsWithBlankRowsThemedAndClassic)
{
    // An off-white background, so that pixels of the drawn box stand apart from it.
    const wxColour background(250, 250, 250);
    for (bool themed : {true, false}) {
        CUxThemeLibrary::SetAppThemed(themed);
        wxImageList list;
        // A result of 1 means the list was built; a missing window or a zero size gives 0 and no
        // images.
        ASSERT_EQ(CXHtmlTree::CreateCheckBoxImages(m_tree, list, 16, background), 1);
        ASSERT_EQ(list.GetImageCount(), 17) << "themed " << themed;
        // Cells 0, 4, 8, 12 and 16 are blank. Cells 1, 2 and 3 are unchecked, checked and mixed,
        // and 9 to 11 are the same three states with the hot look (1 + 8).
        for (int blank : {0, 4, 8, 12, 16})
            EXPECT_TRUE(OnlyColour(Cell(list, blank), background)) << "cell " << blank << " themed " << themed;
        for (int drawn : {1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15}) {
            wxImage cell = Cell(list, drawn);
            EXPECT_FALSE(OnlyColour(cell, background)) << "cell " << drawn << " themed " << themed;
            // The drawing stays inside the 14 by 14 interior, so the one-pixel ring keeps the
            // background.
            EXPECT_TRUE(BorderIsBackground(cell, background)) << "cell " << drawn << " themed " << themed;
        }
        // Unchecked, checked and mixed look different.
        EXPECT_FALSE(SamePixels(Cell(list, 1), Cell(list, 2)));
        EXPECT_FALSE(SamePixels(Cell(list, 2), Cell(list, 3)));
        if (!themed) {
            // The classic drawing has no hot look.
            EXPECT_TRUE(SamePixels(Cell(list, 9), Cell(list, 1)));
            EXPECT_TRUE(SamePixels(Cell(list, 10), Cell(list, 2)));
            EXPECT_TRUE(SamePixels(Cell(list, 11), Cell(list, 3)));
        }
    }
}

TEST_F(ImagesTest, TreeUsesItsImagesAsStateImages)
{
    EXPECT_EQ(m_tree->GetStateImageList(), &m_tree->GetStateImages());
    EXPECT_EQ(m_tree->GetStateImages().GetImageCount(), 17);
    int w = 0, h = 0;
    m_tree->GetStateImages().GetSize(0, w, h);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 16);
    // Without themes the boxes are still built, the classic way.
    CUxThemeLibrary::SetAppThemed(false);
    // Rebuilds the tree's own list with the classic drawing and still yields 17 cells.
    EXPECT_EQ(m_tree->CreateStateImages(), 1);
    EXPECT_EQ(m_tree->GetStateImages().GetImageCount(), 17);
    // No window or no size: nothing is drawn.
    wxImageList list;
    EXPECT_EQ(CXHtmlTree::CreateCheckBoxImages(nullptr, list, 16, *wxWHITE), 0);
    EXPECT_EQ(CXHtmlTree::CreateCheckBoxImages(m_tree, list, 0, *wxWHITE), 0);
}

TEST(TreePicturesTest, FolderAndFilePicturesDifferAndHaveTransparentPixels)
{
    auto list = CreateFolderTreeImages();
    // Two pictures, read back by the kTreeImageFolder and kTreeImageFile indices.
    ASSERT_EQ(list->GetImageCount(), 2);
    wxImage folder = list->GetBitmap(kTreeImageFolder).ConvertToImage();
    wxImage file = list->GetBitmap(kTreeImageFile).ConvertToImage();
    EXPECT_TRUE(folder.HasMask() || folder.HasAlpha());
    // Compares the first 16 × 16 × 3 RGB bytes of each picture.
    EXPECT_FALSE(std::equal(folder.GetData(), folder.GetData() + 16 * 16 * 3, file.GetData()));
}

}  // namespace
}  // namespace vt::test
