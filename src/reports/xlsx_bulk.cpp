#include "reports/xlsx_bulk.h"

#include <zip.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/numbers.h"

namespace corvalith::reports {

namespace {

// Text as the content of an XML element of a sheet. Control characters have no XML form: Excel writes them as
// _xHHHH_, and so do we.
void append_xml_text(std::string& out, std::string_view text)
{
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                static constexpr char HEX[] = "0123456789ABCDEF";
                out += "_x00";
                out += HEX[(c >> 4) & 0xf];
                out += HEX[c & 0xf];
                out += '_';
            } else {
                out += c;
            }
        }
    }
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

void append_column_letters(std::string& out, int column)
{
    char letters[4];
    int count = 0;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters[count++] = static_cast<char>('A' + (n - 1) % 26);
    while (count > 0)
        out += letters[--count];
}

void append_integer(std::string& out, long long value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

BulkRow::BulkRow(std::string& xml, const std::vector<int>& styles, int row) : _xml(xml), _styles(styles)
{
    append_integer(_row_text, static_cast<long long>(row) + 1);
}

void BulkRow::height(double points)
{
    assert(_last_column < 0 && "a row's height comes before its cells");
    _height = points;
}

void BulkRow::_open_cell(int column, int style)
{
    assert(column > _last_column && "bulk cells go left to right");
    assert(style >= 0 && static_cast<std::size_t>(style) < _styles.size());
    if (_last_column < 0) {
        _xml += "<row r=\"";
        _xml += _row_text;
        if (_height > 0) {
            char digits[SHORTEST_CHARS];
            _xml += "\" ht=\"";
            _xml.append(digits, shortest_chars(_height, digits));
            _xml += "\" customHeight=\"1";
        }
        _xml += "\">";
    }
    _last_column = column;
    _xml += "<c r=\"";
    append_column_letters(_xml, column);
    _xml += _row_text;
    _xml += '"';
    const int xf = _styles[static_cast<std::size_t>(style)];
    if (xf > 0) {
        _xml += " s=\"";
        append_integer(_xml, xf);
        _xml += '"';
    }
}

void BulkRow::text(int column, std::string_view text, int style)
{
    // An empty text is a blank cell, as libxlsxwriter writes it.
    if (text.empty()) {
        blank(column, style);
        return;
    }
    _open_cell(column, style);
    _xml += is_blank(text.front()) || is_blank(text.back()) ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                                                            : " t=\"inlineStr\"><is><t>";
    append_xml_text(_xml, text);
    _xml += "</t></is></c>";
}

void BulkRow::number(int column, double value, int style)
{
    if (!std::isfinite(value)) {
        blank(column, style);
        return;
    }
    _open_cell(column, style);
    char digits[SHORTEST_CHARS];
    _xml += "><v>";
    _xml.append(digits, shortest_chars(value, digits));
    _xml += "</v></c>";
}

void BulkRow::blank(int column, int style)
{
    _open_cell(column, style);
    _xml += "/>";
}

// ---------------------------------------------------------------------------------------------------- splicing

namespace {

// A sheet's XML with its bulk rows spliced in before the end of its sheet data, as libzip reads it. The rows are
// written once, into a temporary file (a million of them are a few hundred megabytes of XML, better not held in
// memory), so that libzip knows the size before it starts: without one it marks the entry as ZIP64, which not every
// reader takes.
class BulkSource
{
public:
    BulkSource(int first_row, std::size_t count, const std::vector<int>& styles, const BulkFill& fill)
        : _first_row(first_row), _count(count), _styles(styles), _fill(fill)
    {
        zip_error_init(&_error);
    }
    ~BulkSource() { zip_error_fini(&_error); }
    BulkSource(const BulkSource&) = delete;
    BulkSource& operator=(const BulkSource&) = delete;

    // Writes the rows and returns the last column any of them writes to; throws what a fill throws. False, with the
    // reason in `problem`, when the temporary file cannot be written.
    bool write_rows(int& last_column, std::string& problem)
    {
        _rows_file.reset(std::tmpfile());
        if (!_rows_file) {
            problem = "the temporary folder cannot be used (" + std::string(std::strerror(errno)) + ")";
            return false;
        }
        constexpr std::size_t PIECE_BYTES = 1 << 20;
        std::string piece;
        last_column = -1;
        for (std::size_t index = 0; index < _count;) {
            piece.clear();
            for (; index < _count && piece.size() < PIECE_BYTES; ++index) {
                BulkRow row(piece, _styles, _first_row + static_cast<int>(index));
                _fill(index, row);
                if (row.last_column() >= 0) // a row without cells needs no element
                    piece += "</row>";
                last_column = std::max(last_column, row.last_column());
            }
            if (std::fwrite(piece.data(), 1, piece.size(), _rows_file.get()) != piece.size()) {
                problem = "the temporary folder cannot be used; the disk may be full";
                return false;
            }
            _rows_bytes += piece.size();
        }
        if (std::fflush(_rows_file.get()) != 0) {
            problem = "the temporary folder cannot be used; the disk may be full";
            return false;
        }
        return true;
    }

    // What comes before and after the rows.
    void set_frame(std::string head, std::string tail)
    {
        _head = std::move(head);
        _tail = std::move(tail);
    }

    static zip_int64_t callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        return static_cast<BulkSource*>(state)->_command(data, length, command);
    }

private:
    // Copies what comes next into `out`; 0 at the end, -1 when the temporary file cannot be read.
    zip_int64_t _read(char* out, zip_uint64_t length)
    {
        zip_uint64_t done = 0;
        while (done < length && _stage < 3) {
            if (_stage == 1) {
                const std::size_t got =
                    std::fread(out + done, 1, static_cast<std::size_t>(length - done), _rows_file.get());
                if (got == 0) {
                    if (std::ferror(_rows_file.get())) {
                        zip_error_set(&_error, ZIP_ER_READ, errno);
                        return -1;
                    }
                    ++_stage;
                    _offset = 0;
                }
                done += got;
                continue;
            }
            const std::string& text = _stage == 0 ? _head : _tail;
            const std::size_t take = std::min<std::size_t>(length - done, text.size() - _offset);
            std::memcpy(out + done, text.data() + _offset, take);
            _offset += take;
            done += take;
            if (_offset == text.size()) {
                ++_stage;
                _offset = 0;
            }
        }
        return static_cast<zip_int64_t>(done);
    }

    zip_int64_t _command(void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        switch (command) {
        case ZIP_SOURCE_OPEN:
            _stage = 0;
            _offset = 0;
            std::rewind(_rows_file.get());
            return 0;
        case ZIP_SOURCE_READ:
            return _read(static_cast<char*>(data), length);
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* stat = static_cast<zip_stat_t*>(data);
            zip_stat_init(stat);
            stat->size = _head.size() + _rows_bytes + _tail.size();
            stat->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&_error, data, length);
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    struct CloseFile {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    int _first_row;
    std::size_t _count;
    const std::vector<int>& _styles;
    const BulkFill& _fill;
    std::unique_ptr<std::FILE, CloseFile> _rows_file; // removed by the system once closed
    zip_uint64_t _rows_bytes = 0;
    std::string _head, _tail;
    int _stage = 0; // 0 the head, 1 the rows, 2 the tail, 3 done
    std::size_t _offset = 0;
    zip_error_t _error;
};

struct DiscardZip {
    void operator()(zip_t* zip) const { zip_discard(zip); }
};

std::string read_part(zip_t* zip, zip_uint64_t index)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        return {};
    std::string bytes(static_cast<std::size_t>(stat.size), '\0');
    zip_file_t* file = zip_fopen_index(zip, index, 0);
    if (!file)
        return {};
    const zip_int64_t got = zip_fread(file, bytes.data(), bytes.size());
    zip_fclose(file);
    if (got != static_cast<zip_int64_t>(bytes.size()))
        return {};
    return bytes;
}

// The sheet's `<dimension ref="A1:F9"/>` widened to take in the rows and columns up to (last_row, last_column).
void widen_dimension(std::string& xml, int last_row, int last_column)
{
    const std::string open = "<dimension ref=\"";
    const std::size_t at = xml.find(open);
    if (at == std::string::npos)
        return;
    const std::size_t from = at + open.size();
    const std::size_t to = xml.find('"', from);
    if (to == std::string::npos)
        return;
    const std::string ref = xml.substr(from, to - from);
    const std::size_t colon = ref.find(':');
    const std::string end = colon == std::string::npos ? ref : ref.substr(colon + 1);
    int column = -1;
    std::size_t i = 0;
    for (; i < end.size() && end[i] >= 'A' && end[i] <= 'Z'; ++i)
        column = (column + 1) * 26 + (end[i] - 'A');
    int row = 0;
    std::from_chars(end.data() + i, end.data() + end.size(), row);
    std::string widened = "A1:";
    append_column_letters(widened, std::max(column, last_column));
    append_integer(widened, std::max(row, last_row + 1));
    xml.replace(from, to - from, widened);
}

} // namespace

std::string splice_rows(const std::filesystem::path& file, int sheet_number, int first_row, std::size_t count,
                        const std::vector<int>& styles, const BulkFill& fill)
{
    if (count == 0)
        return {};
    // Declared before the archive, so libzip can still call it while the archive is discarded.
    BulkSource source(first_row, count, styles, fill);
    int code = 0;
    std::unique_ptr<zip_t, DiscardZip> zip(zip_open(file.c_str(), 0, &code));
    if (!zip)
        return "the file written cannot be opened again (libzip error " + std::to_string(code) + ")";
    const std::string part = "xl/worksheets/sheet" + std::to_string(sheet_number) + ".xml";
    const zip_int64_t index = zip_name_locate(zip.get(), part.c_str(), 0);
    std::string xml = index < 0 ? std::string() : read_part(zip.get(), static_cast<zip_uint64_t>(index));
    if (xml.find("</sheetData>") == std::string::npos) {
        const std::size_t empty = xml.find("<sheetData/>");
        if (empty == std::string::npos)
            return part + " cannot be read back";
        xml.replace(empty, 12, "<sheetData></sheetData>");
    }
    int last_column = -1;
    std::string problem;
    if (!source.write_rows(last_column, problem))
        return problem;
    widen_dimension(xml, first_row + static_cast<int>(count) - 1, last_column);
    const std::size_t split = xml.find("</sheetData>");
    source.set_frame(xml.substr(0, split), xml.substr(split));

    zip_source_t* stream = zip_source_function(zip.get(), &BulkSource::callback, &source);
    if (!stream)
        return "out of memory";
    // Removed and added anew rather than replaced: libzip keeps a replaced entry's compression level (its best, and
    // slowest, for these), whatever is asked for.
    const zip_int64_t added = zip_delete(zip.get(), static_cast<zip_uint64_t>(index)) == 0
                                  ? zip_file_add(zip.get(), part.c_str(), stream, ZIP_FL_ENC_UTF_8)
                                  : -1;
    if (added < 0) {
        zip_source_free(stream);
        return zip_error_strerror(zip_get_error(zip.get()));
    }
    // Long tables of dates and numbers repeat themselves: the fastest level packs them nearly as well.
    zip_set_file_compression(zip.get(), static_cast<zip_uint64_t>(added), ZIP_CM_DEFLATE, 1);
    if (zip_close(zip.get()) != 0)
        return zip_error_strerror(zip_get_error(zip.get()));
    zip.release(); // zip_close freed it
    return {};
}

} // namespace corvalith::reports
