/*
 * Checks the step from the bytes of a main.xml to a SkinDocument: decoding, form fields, items and
 * type names. Most documents are built with mainXml and sent through parse; the encoding and
 * failure tests write their bytes by hand, because there the exact bytes matter. Bad field values
 * fall back to defaults, whereas undecodable or malformed documents raise SkinDocumentError.
 */
#include <gtest/gtest.h>

#include "filetransfer/ui/SkinDocument.h"
#include "tests/filetransfer/skin/SkinFixture.h"

namespace rurovaz::tobrel {
namespace {

using test::ItemXml;
using test::mainXml;

// The UTF-8 bytes carry no byte order mark, so the parser reads them as CP949. That works only
// while the text is ASCII, which both encodings write alike; other text needs a mark, as in the
// encoding test.
SkinDocument parse(const QString& xml) { return parseSkinDocument(xml.toUtf8(), "CP949"); }

TEST(SkinDocumentTest, FormSizesAndAnEmptyMaximumMeansNoLimit) {
    const SkinDocument document = parse(mainXml({{"width", "640"},
                                                 {"height", "480"},
                                                 {"min_width", "320"},
                                                 {"min_height", "200"},
                                                 {"max_width", ""},
                                                 {"max_height", "900"},
                                                 {"upper", "up.png"},
                                                 {"caption", "Files"}},
                                                {}));
    EXPECT_EQ(document.Form.Width, 640);
    EXPECT_EQ(document.Form.Height, 480);
    EXPECT_EQ(document.Form.MinWidth, 320);
    EXPECT_EQ(document.Form.MinHeight, 200);
    // An empty element means no limit, which is kept apart from a limit of 0.
    EXPECT_FALSE(document.Form.MaxWidth.has_value());
    EXPECT_EQ(document.Form.MaxHeight, 900);
    EXPECT_EQ(document.Form.Upper, "up.png");
    EXPECT_TRUE(document.Form.Bottom.isEmpty());
    EXPECT_EQ(document.Form.Caption, "Files");
}

TEST(SkinDocumentTest, ItemFieldsInOrderWithNonNumbersAsZero) {
    // After name and type the arguments are left, top, width and height, so "abc" is the left edge
    // and "x7" the height.
    ItemXml first{"btnUpload", "button", "abc", "12", "30", "x7"};
    first.anchor = "13";
    first.group = "A";
    first.autoSize = "true";
    first.color = "#102030";
    first.hint = "Send";
    // Width and height keep the fixture's default "0", and no anchor, group or autosize element is
    // written, so this item shows the defaults.
    ItemXml second{"pnlCorner", "Plane", "5", "6"};
    second.imgType = "gif";
    second.color = "not a colour";
    const SkinDocument document = parse(mainXml({}, {first, second}));

    ASSERT_EQ(document.Items.size(), 2u);
    const TSkinItem& button = document.Items[0];
    EXPECT_EQ(button.Name, "btnUpload");
    EXPECT_EQ(button.ItemType, sitButton);  // lower case is still a button
    EXPECT_EQ(button.Left, 0);              // "abc" is not a number
    EXPECT_EQ(button.Top, 12);
    EXPECT_EQ(button.Width, 30);
    // "x7" gives 0 as a whole; the digit after the letter is not picked out.
    EXPECT_EQ(button.Height, 0);
    // The anchor "13" stands for left, right and bottom, without top.
    EXPECT_EQ(button.Anchor, akLeft | akRight | akBottom);
    EXPECT_EQ(button.Group, "A");
    EXPECT_TRUE(button.AutoSize);
    EXPECT_EQ(button.Color, QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(button.HintText, "Send");
    EXPECT_EQ(button.ImgType, itPNG);

    const TSkinItem& plane = document.Items[1];
    EXPECT_EQ(plane.ItemType, sitPlane);
    // An unsupported format is reported as unknown, not replaced by the PNG that the fixture uses
    // by default.
    EXPECT_EQ(plane.ImgType, itUnknown);
    // A colour that cannot be read becomes white instead of failing the document.
    EXPECT_EQ(plane.Color, QColor(Qt::white));
    EXPECT_EQ(plane.Anchor, akLeft | akTop);  // no anchor element
    EXPECT_FALSE(plane.AutoSize);
}

TEST(SkinDocumentTest, ControlAndImageTypesIgnoreCase) {
    // Only the whole word counts: "RADIO" is known, but "radiobox" is not, and neither is "jpeg"
    // beside "jpg" below.
    const std::vector<std::pair<const char*, TSkinItemType>> skinTypes = {
        {"CONTROL", sitControl}, {"plane", sitPlane},      {"Button", sitButton}, {"check", sitCheckBox},
        {"RADIO", sitRadioBox},  {"radiobox", sitUnknown}, {"", sitUnknown}};
    for (const auto& [text, type] : skinTypes) EXPECT_EQ(GetSkinType(text), type) << text;
    const std::vector<std::pair<const char*, TImageType>> imageTypes = {
        {"png", itPNG}, {"BMP", itBMP}, {"Jpg", itJPG}, {"jpeg", itUnknown}, {"", itUnknown}};
    for (const auto& [text, type] : imageTypes) EXPECT_EQ(GetImageType(text), type) << text;
}

// "파일" in each encoding the document may come in, bytes written out by hand.
TEST(SkinDocumentTest, TextByByteOrderMarkElseInTheSystemCodePage) {
    const QByteArray head = "<skin><form><caption>";
    const QByteArray tail = "</caption></form></skin>";
    const QByteArray utf8 = "\xED\x8C\x8C\xEC\x9D\xBC";
    const QByteArray cp949 = "\xC6\xC4\xC0\xCF";
    // Builds UTF-16 by hand so that the result does not depend on the byte order of the machine.
    // The first caption character is U+D30C: little endian writes 0C D3, big endian D3 0C, each
    // after the matching mark.
    const auto utf16 = [&](bool little) {
        QByteArray bytes = little ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
        const QString text = QString::fromUtf8(head + utf8 + tail);
        for (QChar c : text) {
            const char high = static_cast<char>(c.unicode() >> 8), low = static_cast<char>(c.unicode() & 0xFF);
            bytes.append(little ? low : high).append(little ? high : low);
        }
        return bytes;
    };
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + head + utf8 + tail},
        {"UTF-16LE", utf16(true)},
        {"UTF-16BE", utf16(false)},
        {"CP949 without mark", head + cp949 + tail},
    };
    // All four inputs must give the same caption. CP949 is passed each time, so the first three
    // also prove that a mark overrides the code page.
    for (const auto& [label, bytes] : cases)
        EXPECT_EQ(parseSkinDocument(bytes, "CP949").Form.Caption, QString::fromUtf8(utf8)) << label;
}

TEST(SkinDocumentTest, BrokenDocumentsAreRefused) {
    // In turn: no content, elements left open, a closing tag that does not match, and plain text
    // behind a valid mark.
    const std::vector<QByteArray> broken = {"", "<skin><form>", "<skin><form></skin>", "\xEF\xBB\xBFnot xml"};
    for (const QByteArray& bytes : broken)
        EXPECT_THROW(parseSkinDocument(bytes, "CP949"), SkinDocumentError) << bytes.constData();
    // Bytes that are no text in the code page.
    EXPECT_THROW(parseSkinDocument("<skin>\xFF\xFF</skin>", "CP949"), SkinDocumentError);
}

}  // namespace
}  // namespace rurovaz::tobrel
