// Workbooks written by openpyxl (inline strings), by our own libxlsxwriter books (shared strings) and by hand (the
// odd corners other writers use) read back cell for cell; files that are no workbook are refused with a reason.
#include "reports/xlsx_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "common/doc.h"
#include "common/errors.h"
#include "common/files.h"
#include "reports/xlsx_book.h"

using namespace corvalith;
using namespace corvalith::reports;
namespace fs = std::filesystem;

namespace {

// Each test gets its own folder, named by process id and test name, which is emptied before the
// test and removed after it; run_python runs its scripts inside that folder, so the workbooks they
// save land beside them.
class XlsxReader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _folder = fs::temp_directory_path() / ("corvalith-xlsx-reader-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left by an earlier run that had the same process id, so the test starts
        // from an empty folder.
        fs::remove_all(_folder);
        fs::create_directories(_folder);
    }
    void TearDown() override { fs::remove_all(_folder); }

    // Runs a Python script with Debian's python3 (the one that has openpyxl) in the test's folder.
    void run_python(const std::string& script) const
    {
        const fs::path file = _folder / "make.py";
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the script is run below.
        std::ofstream(file) << script;
        // The cd is what lets the scripts save to bare names such as "book.xlsx" and still land in
        // the test's folder.
        const std::string command = "cd '" + _folder.string() + "' && /usr/bin/python3 '" + file.string() + "'";
        // A nonzero exit, for instance when openpyxl cannot be imported, throws with the script's
        // text, which fails the calling test.
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("python3 failed on:\n" + script);
    }

    fs::path _folder;
};

// The rows as JSON: null for an empty cell, so a whole sheet compares in one line.
Doc as_doc(const std::vector<std::vector<XlsxCell>>& rows)
{
    // One inner array per row and one element per cell, in order, so a short or empty row stays
    // short or empty in the JSON.
    Doc out = Doc::array();
    for (const auto& row : rows) {
        Doc cells = Doc::array();
        for (const XlsxCell& cell : row)
            cells.push_back(std::visit(
                [](const auto& value) -> Doc {
                    // The branch is chosen at compile time for each alternative, so Doc(value) is
                    // built only for cells that hold a value; an empty cell becomes a null Doc.
                    if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::monostate>)
                        return Doc();
                    else
                        return Doc(value);
                },
                cell));
        out.push_back(std::move(cells));
    }
    return out;
}

} // namespace

// The active sheet is switched to "Second", so the text on "First" must not appear in the result.
TEST_F(XlsxReader, ReadsTheActiveSheetOpenpyxlWrote)
{
    run_python(R"(import openpyxl
book = openpyxl.Workbook()
book.active.title = "First"
book.active["A1"] = "not this one"
sheet = book.create_sheet("Second")
sheet.append(["Code", 12.5, "42", "=B1*2", True, False])
sheet["A3"] = "  padded  "
sheet["B3"] = "line\r\nbreak"
sheet["D3"] = " "
book.active = 1
book.save("book.xlsx")
)");
    // The formula has no cached value and reads empty; the number stored as text stays text; row 2 is missing.
    EXPECT_EQ(
        as_doc(read_active_sheet(_folder / "book.xlsx")),
        Doc::parse(
            R"json([["Code", 12.5, "42", null, true, false], [], ["  padded  ", "line\r\nbreak", null, " "]])json"));
}

// The same text is written to two cells, and both must read back through the shared strings;
// "=SUM(A1)" goes in as a string and must come back as text, not as a formula.
TEST_F(XlsxReader, ReadsTheSharedStringsOfOurOwnWorkbooks)
{
    const fs::path path = _folder / "ours.xlsx";
    XlsxBook book(path);
    XlsxSheet& sheet = book.add_sheet("Data");
    sheet.write_string(0, 0, "Größe — 工程");
    sheet.write_number(0, 1, 1000);
    sheet.write_string(2, 0, "Größe — 工程");
    sheet.write_string(2, 2, "=SUM(A1)");
    sheet.write_blank(3, 4); // a formatted empty cell neither adds a row nor widens one
    book.close();
    EXPECT_EQ(as_doc(read_active_sheet(path)),
              Doc::parse(R"json([["Größe — 工程", 1000], [], ["Größe — 工程", null, "=SUM(A1)"]])json"));
}

// What other writers do: prefixed element names, an absolute sheet path, shared strings under another name with rich
// text and a phonetic reading, rows and cells without a reference, Excel's _xHHHH_ escapes, cached formula strings,
// errors, and a number that is not one.
TEST_F(XlsxReader, FollowsTheWorkbookPartsAsTheyAreWritten)
{
    // activeTab="1" picks the second sheet, "Data", whose sheetId is 7, so the reader must go
    // through the relationship R2 rather than the id. That target is absolute and climbs out of
    // "tabs", so it resolves to xl/data/data.xml. The shared strings are found only through R3.
    run_python(R"(import zipfile
main = 'xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
rel = 'xmlns:rel="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
kind = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
with zipfile.ZipFile("crafted.xlsx", "w") as z:
    z.writestr("xl/workbook.xml", f'<x:workbook {main} {rel}><x:bookViews><x:workbookView activeTab="1"/></x:bookViews>'
               '<x:sheets><x:sheet name="Cover" sheetId="1" rel:id="R1"/><x:sheet name="Data" sheetId="7" rel:id="R2"/>'
               '</x:sheets></x:workbook>')
    z.writestr("xl/_rels/workbook.xml.rels",
               '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
               f'<Relationship Id="R1" Type="{kind}worksheet" Target="worksheets/cover.xml"/>'
               f'<Relationship Id="R2" Type="{kind}worksheet" Target="/xl/tabs/../data/data.xml"/>'
               f'<Relationship Id="R3" Type="{kind}sharedStrings" Target="strings.xml"/></Relationships>')
    z.writestr("xl/worksheets/cover.xml", f'<x:worksheet {main}><x:sheetData/></x:worksheet>')
    z.writestr("xl/strings.xml", f'<x:sst {main}><x:si><x:t>plain</x:t></x:si>'
               '<x:si><x:r><x:rPr><x:b/></x:rPr><x:t>Tō</x:t></x:r><x:r><x:t xml:space="preserve">kyō </x:t></x:r>'
               '<x:rPh sb="0" eb="1"><x:t>トウキョウ</x:t></x:rPh></x:si>'
               '<x:si><x:t>a_x000D__x000A_b _x005F_x0041_ _xD83D__xDE00_</x:t></x:si></x:sst>')
    z.writestr("xl/data/data.xml", f'<x:worksheet {main}><x:sheetData>'
               '<x:row r="2"><x:c r="B2" t="s"><x:v>1</x:v></x:c><x:c t="s"><x:v>0</x:v></x:c></x:row>'
               '<x:row><x:c r="A3" t="str"><x:f>"o"&amp;"k"</x:f><x:v>ok</x:v></x:c><x:c t="e"><x:v>#DIV/0!</x:v></x:c>'
               '<x:c t="b"><x:v>0</x:v></x:c><x:c><x:v>1E-3</x:v></x:c><x:c><x:v>12abc</x:v></x:c>'
               '<x:c r="H3" t="s"><x:v>2</x:v></x:c></x:row></x:sheetData></x:worksheet>')
)");
    // Row 1 is absent and reads as []. B2 is string 1, whose runs are joined with the trailing
    // space kept and the reading dropped. The cell after it has no reference and takes column C,
    // string 0. The row with no number follows as row 3. Its H3 holds string 2: _x000D__x000A_
    // becomes \r\n, _x005F_ is a literal underscore and leaves _x0041_ as text, and the two
    // surrogate halves join into one character.
    EXPECT_EQ(as_doc(read_active_sheet(_folder / "crafted.xlsx")), Doc::parse(R"json([[], [null, "Tōkyō ", "plain"],
                             ["ok", "#DIV/0!", false, 0.001, "12abc", null, null, "a\r\nb _x0041_ 😀"]])json"));
}

// Each file is refused with a UserError that names its path and gives the reason listed for it
// below.
TEST_F(XlsxReader, RefusesWhatItCannotReadAndSaysWhy)
{
    // A real workbook cut in half, and random bytes.
    const fs::path whole = _folder / "whole.xlsx";
    XlsxBook book(whole);
    book.add_sheet("Data").write_string(0, 0, "x");
    book.close();
    const std::string bytes = read_file_bytes(whole);
    // Only the first half of a valid workbook's bytes is written, so the archive ends part way
    // through.
    std::ofstream(_folder / "cut.xlsx", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    // A fixed seed gives the same noise on every run.
    std::mt19937 random(7);
    std::string noise(4096, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(random());
    std::ofstream(_folder / "noise.xlsx", std::ios::binary) << noise;
    // A folder whose name looks like a workbook's.
    fs::create_directories(_folder / "folder.xlsx");

    // bad-crc copies a stored (uncompressed) archive so that the value 1 can be swapped in the raw
    // bytes; the checksum then no longer matches. far-column (XFE) and far-row (1048577) each lie
    // one past the last column or row. wide-rows has 700 rows that each reach column XFD, 16,384
    // columns wide, which makes 11,468,800 cells in all. huge writes 201 MiB of spaces, one more
    // than the limit.
    run_python(R"(import zipfile
ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
book = f'<workbook {ns} xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">' \
       '<sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>'
rels = '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" ' \
       'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>' \
       '</Relationships>'
def workbook(name, sheet, method=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(name, "w", method) as z:
        z.writestr("xl/workbook.xml", book)
        z.writestr("xl/_rels/workbook.xml.rels", rels)
        if sheet is not None:
            z.writestr("xl/worksheets/sheet1.xml", f'<worksheet {ns}><sheetData>{sheet}</sheetData></worksheet>')
with zipfile.ZipFile("no-workbook.xlsx", "w") as z:
    z.writestr("word/document.xml", "<document/>")
workbook("no-sheet.xlsx", None)
workbook("stored.xlsx", '<row r="1"><c r="A1"><v>1</v></c></row>', zipfile.ZIP_STORED)
with open("stored.xlsx", "rb") as source, open("bad-crc.xlsx", "wb") as copy:
    copy.write(source.read().replace(b"<v>1</v>", b"<v>7</v>"))  # the checksum no longer matches
workbook("broken-xml.xlsx", '<row r="1"><c r="A1"><v>1</v></row>')
workbook("far-column.xlsx", '<row r="1"><c r="XFE1"><v>1</v></c></row>')
workbook("far-row.xlsx", '<row r="1048577"><c><v>1</v></c></row>')
workbook("wide-rows.xlsx", "".join(f'<row r="{i}"><c r="XFD{i}"><v>1</v></c></row>' for i in range(1, 701)))
with zipfile.ZipFile("huge.xlsx", "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
    with z.open("xl/workbook.xml", "w") as part:
        for _ in range(201):
            part.write(b" " * (1 << 20))
)");

    struct Case {
        const char* file;
        const char* reason;
    };
    // missing.xlsx is never created, which gives the "not found" case.
    const Case cases[] = {
        {"missing.xlsx", "not found"},
        {"folder.xlsx", "is a folder"},
        {"noise.xlsx", "not an Excel workbook (not a zip archive)"},
        {"cut.xlsx", "damaged or cut short"},
        {"no-workbook.xlsx", "not an Excel workbook (it has no xl/workbook.xml)"},
        {"no-sheet.xlsx", "its sheet \"Data\" is missing (xl/worksheets/sheet1.xml)"},
        {"bad-crc.xlsx", "xl/worksheets/sheet1.xml: the file is damaged or cut short"},
        {"broken-xml.xlsx", "xl/worksheets/sheet1.xml is not valid XML"},
        {"far-column.xlsx", "\"XFE1\" lies beyond column XFD"},
        {"far-row.xlsx", "1048577 lies beyond row 1,048,576"},
        {"wide-rows.xlsx", "spans more than 10,000,000 cells"},
        {"huge.xlsx", "xl/workbook.xml unpacks to 201 MB, more than the 200 MB read at most"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path path = _folder / c.file;
        // ADD_FAILURE rather than FAIL keeps the loop going, so every case is checked in one run.
        // An exception other than UserError escapes the catch and fails the test.
        try {
            read_active_sheet(path);
            ADD_FAILURE() << "read without complaint";
        } catch (const UserError& error) {
            // The reason must follow a fixed prefix that names the full path.
            EXPECT_THAT(error.what(), ::testing::StartsWith("Could not read the workbook " + path.string() + ": "));
            EXPECT_THAT(error.what(), ::testing::HasSubstr(c.reason));
        }
    }
}

// Surrounding whitespace is trimmed, the no-break space included. Text is taken as a number only
// when all of it parses: "12 days" and "+-1" are refused, and so are "1e400", which overflows a
// double, and the non-finite words "inf" and "nan". A boolean or an empty cell gives no number.
TEST(CellNumber, TakesStoredNumbersAndTextThatIsWhollyANumber)
{
    struct Case {
        XlsxCell cell;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {12.5, 12.5},
        {std::string(" 12.5 "), 12.5},
        {std::string("\u00a0+7\t"), 7.0}, // a no-break space pasted from elsewhere
        {std::string("1e3"), 1000.0},
        {std::string("12 days"), std::nullopt},
        {std::string("+-1"), std::nullopt},
        {std::string("1e400"), std::nullopt},
        {std::string("inf"), std::nullopt},
        {std::string("nan"), std::nullopt},
        {std::string(""), std::nullopt},
        {true, std::nullopt},
        {XlsxCell(), std::nullopt},
    };
    for (const Case& c : cases) {
        // The cell is printed as a one-cell sheet in JSON, so a failure shows which case it was.
        SCOPED_TRACE(as_doc({{c.cell}}).dump());
        EXPECT_EQ(cell_number(c.cell), c.expected);
    }
}
