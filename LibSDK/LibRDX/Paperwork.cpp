/*
 * Pulls named fields out of text recognised on a page, for four paperwork types, and returns them
 * as a JSON object. PaperworkFields takes the type's table from FieldsOf and splits the text into
 * capped lines. It then asks FindField for each field in table order, so the keys follow the
 * table. FindField matches a value either right after its label on the same line, or on any line
 * when there is no label. Shaped then normalises the first capture, and JsonString escapes it.
 */
#include "Paperwork.h"

#include <algorithm>
#include <cstdio>
#include <regex>
#include <vector>

namespace velm::rdx {
namespace {

// How Shaped turns a match into the value: every pattern puts the value in group 1, and date
// patterns also use groups 2 and 3.
enum class Shape {
    kText,    // the first group, trimmed
    kDigits,  // the first group without spaces, commas and dashes
    kDate,    // groups year, month, day as YYYY-MM-DD
};

struct Field {
    const char* name;
    const char* label;  // null: the value is looked for anywhere in the text
    const char* value;  // the value's pattern after the label (or anywhere)
    Shape shape;
};

// The longest line the fields are looked for in.
constexpr size_t kMaxLineBytes = 1024;

// Shared by every date field: a four-digit year, then a month and a day of one or two digits, each
// followed by 年/月 or one of - . /, with spaces allowed. "1988年3月7日" captures 1988, 3 and 7, and
// the trailing 日 is left unmatched.
constexpr char kDate[] = R"((\d{4})\s*(?:年|[-./])\s*(\d{1,2})\s*(?:月|[-./])\s*(\d{1,2}))";

const std::vector<Field>& FieldsOf(int32_t type)
{
    // Indexed by type, 0 to 3 in the order of these tables. The tables are a function-local
    // static, so they are built on the first call.
    static const std::vector<Field> kTypes[] = {
        {
            {"name", "姓名", R"(([^\s]+))", Shape::kText},
            {"sex", "性别", R"((男|女))", Shape::kText},
            {"nation", "民族", R"(([^\s]+))", Shape::kText},
            {"birth", "出生", kDate, Shape::kDate},
            {"address", "住址", R"(([^\n]+))", Shape::kText},
            {"number", nullptr, R"((\d{17}[\dXx]))", Shape::kText},
        },
        {
            {"number", nullptr, R"(((?:\d[ -]?){15,18}\d))", Shape::kDigits},
            {"valid_thru", nullptr, R"(((?:0[1-9]|1[0-2])/\d{2}))", Shape::kText},
            {"bank", nullptr, R"(([^\s\d]{2,16}银行))", Shape::kText},
        },
        {
            {"credit_code", "统一社会信用代码", R"(([0-9A-Z]{18}))", Shape::kText},
            {"name", "名称", R"(([^\n]+))", Shape::kText},
            {"type", "类型", R"(([^\n]+))", Shape::kText},
            {"legal_representative", "法定代表人", R"(([^\s]+))", Shape::kText},
            {"registered_capital", "注册资本", R"(([^\n]+))", Shape::kText},
            {"established", "成立日期", kDate, Shape::kDate},
            {"address", "住所", R"(([^\n]+))", Shape::kText},
        },
        {
            {"invoice_code", "发票代码", R"((\d{10,12}))", Shape::kText},
            {"invoice_number", "发票号码", R"((\d{8}))", Shape::kText},
            {"date", "开票日期", kDate, Shape::kDate},
            {"buyer", "购买方名称", R"(([^\n]+))", Shape::kText},
            {"seller", "销售方名称", R"(([^\n]+))", Shape::kText},
            {"total", "价税合计", R"([^\n]*?(?:¥|￥|Y)\s*([\d,]+\.\d{2}))", Shape::kDigits},
        },
    };
    static const std::vector<Field> kNone;
    // Any other type, negative ones included, gets the empty table, which PaperworkFields turns
    // into an empty string.
    return type >= 0 && type < 4 ? kTypes[type] : kNone;
}

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    // A text of only spaces, tabs, CR or LF gives an empty string.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string Shaped(const std::smatch& match, Shape shape)
{
    switch (shape) {
    // "6222 0212 3456 7890 123" becomes "6222021234567890123", and "3,460.00" becomes "3460.00".
    case Shape::kDigits: {
        std::string digits;
        for (char c : match[1].str())
            if (c != ' ' && c != ',' && c != '-')
                digits += c;
        return digits;
    }
    case Shape::kDate: {
        // Month and day are padded to two digits: 1988, 3, 7 gives "1988-03-07".
        const auto two = [](const std::string& part) { return part.size() == 1 ? "0" + part : part; };
        return match[1].str() + "-" + two(match[2].str()) + "-" + two(match[3].str());
    }
    default:
        return Trimmed(match[1].str());
    }
}

std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The text's lines, each cut to kMaxLineBytes: std::regex recurses once per
// character it matches, so it is only ever given short lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        // Only the first kMaxLineBytes bytes of a longer line are kept; the rest of that line is
        // dropped, not carried to the next line.
        lines.push_back(text.substr(start, std::min(end - start, kMaxLineBytes)));
        // A trailing newline adds no empty line, since start then equals the size.
        start = end + 1;
    }
    return lines;
}

// The field's value; false when the field is not on the page.
bool FindField(const Field& field, const std::vector<std::string>& lines, std::string* value)
{
    value->clear();
    std::smatch match;
    if (field.label == nullptr) {
        // Looked for on every line.
        const std::regex pattern(field.value);
        for (const std::string& line : lines)
            if (std::regex_search(line, match, pattern)) {
                *value = Shaped(match, field.shape);
                if (!value->empty())
                    return true;
            }
        return false;
    }
    // The value of a labelled field is on the label's line, after it.
    for (const std::string& line : lines) {
        // Only the first line holding the label is used. If no value follows the label there, the
        // field still counts as found, with an empty value, and later lines are not tried.
        const size_t at = line.find(field.label);
        if (at == std::string::npos)
            continue;
        std::string rest = line.substr(at + std::char_traits<char>::length(field.label));
        // Spaces or tabs around one optional ASCII or full-width colon are dropped, so
        // "开票日期：2026年12月01日" leaves the date at the start.
        const std::regex separator(R"(^[ \t]*(?::|：)?[ \t]*)");
        rest = std::regex_replace(rest, separator, "", std::regex_constants::format_first_only);
        // The pattern is anchored, so the value must follow the label directly. The total's own
        // pattern skips text up to the currency sign, so "（大写）叁仟 ¥3,460.00" yields 3,460.00.
        if (std::regex_search(rest, match, std::regex(std::string("^") + field.value)))
            *value = Shaped(match, field.shape);
        return true;
    }
    return false;
}

}  // namespace

std::string PaperworkFields(int32_t type, const std::string& text)
{
    const std::vector<Field>& fields = FieldsOf(type);
    if (fields.empty())
        return {};
    const std::vector<std::string> lines = Lines(text);
    std::string json = "{";
    for (const Field& field : fields) {
        std::string value;
        const bool found = FindField(field, lines, &value);
        // A comma goes before every entry but the first, which is detected by the object holding
        // more than its opening brace.
        json += (json.size() > 1 ? ", " : "") + JsonString(field.name) + ": " + (found ? JsonString(value) : "null");
    }
    return json + "}";
}

}  // namespace velm::rdx
