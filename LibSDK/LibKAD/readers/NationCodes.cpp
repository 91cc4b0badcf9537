/*
 * Maps the nation codes 1 to 56 to a short and a long name through one table indexed by code minus
 * one, and turns a text's first two characters into such a code. The name lookups share one range
 * check, so a code from TwoDigitCode that is -1 or above 56 gives null from either one.
 */
#include "NationCodes.h"

namespace velm::kad {
namespace {

// Both names point to string literals, so the pointers the lookups return stay valid for the whole
// run.
struct NationNames {
    const char16_t* shortName;
    const char16_t* longName;
};

// Indexed by code - 1.
constexpr NationNames kNations[] = {
    {u"汉", u"汉族"},              // 1
    {u"蒙古", u"蒙古族"},          // 2
    {u"回", u"回族"},              // 3
    {u"藏", u"藏族"},              // 4
    {u"维吾尔", u"维吾尔族"},      // 5
    {u"苗", u"苗族"},              // 6
    {u"彝", u"彝族"},              // 7
    {u"壮", u"壮族"},              // 8
    {u"布依", u"布依族"},          // 9
    {u"朝鲜", u"朝鲜族"},          // 10
    {u"满", u"满族"},              // 11
    {u"侗", u"侗族"},              // 12
    {u"瑶", u"瑶族"},              // 13
    {u"白", u"白族"},              // 14
    {u"土家", u"土家族"},          // 15
    {u"哈尼", u"哈尼族"},          // 16
    {u"哈萨克", u"哈萨克族"},      // 17
    {u"傣", u"傣族"},              // 18
    {u"黎", u"黎族"},              // 19
    {u"傈僳", u"傈僳族"},          // 20
    {u"佤", u"佤族"},              // 21
    {u"畲", u"畲族"},              // 22
    {u"高山", u"高山族"},          // 23
    {u"拉祜", u"拉祜族"},          // 24
    {u"水", u"水族"},              // 25
    {u"东乡", u"东乡族"},          // 26
    {u"纳西", u"纳西族"},          // 27
    {u"景颇", u"景颇族"},          // 28
    {u"柯尔克孜", u"柯尔克孜族"},  // 29
    {u"土", u"土族"},              // 30
    {u"达斡尔", u"达斡尔族"},      // 31
    {u"仫佬", u"仫佬族"},          // 32
    {u"羌", u"羌族"},              // 33
    {u"布朗", u"布朗族"},          // 34
    {u"撒拉", u"撒拉族"},          // 35
    {u"毛难", u"毛难族"},          // 36
    {u"仡佬", u"仡佬族"},          // 37
    {u"锡伯", u"锡伯族"},          // 38
    {u"阿昌", u"阿昌族"},          // 39
    {u"普米", u"普米族"},          // 40
    {u"塔吉克", u"塔吉克族"},      // 41
    {u"怒", u"怒族"},              // 42
    {u"乌孜别克", u"乌孜别克族"},  // 43
    {u"俄罗斯", u"俄罗斯族"},      // 44
    {u"鄂温克", u"鄂温克族"},      // 45
    {u"崩龙", u"崩龙族"},          // 46
    {u"保安", u"保安族"},          // 47
    {u"裕固", u"裕固族"},          // 48
    {u"京", u"京族"},              // 49
    {u"塔塔尔", u"塔塔尔族"},      // 50
    {u"独龙", u"独龙族"},          // 51
    {u"鄂伦春", u"鄂伦春族"},      // 52
    {u"赫哲", u"赫哲族"},          // 53
    {u"门巴", u"门巴族"},          // 54
    {u"珞巴", u"珞巴族"},          // 55
    {u"基诺", u"基诺族"},          // 56
};
// Ties the table's length to the 1 to 56 range that Find checks, so a row added or lost fails the
// build.
static_assert(sizeof(kNations) / sizeof(kNations[0]) == 56);

const NationNames* Find(int32_t code)
{
    // Code 5 reads kNations[4], 维吾尔. Code 0, code 57 or TwoDigitCode's -1 gives null.
    return code >= 1 && code <= 56 ? &kNations[code - 1] : nullptr;
}

}  // namespace

const char16_t* NationShortName(int32_t code)
{
    const NationNames* names = Find(code);
    return names != nullptr ? names->shortName : nullptr;
}

const char16_t* NationLongName(int32_t code)
{
    const NationNames* names = Find(code);
    return names != nullptr ? names->longName : nullptr;
}

int32_t TwoDigitCode(const char16_t* text)
{
    // The checks short-circuit, so text[1] is read only when text[0] is a digit. A one-digit text
    // such as "5" meets its zero at text[1] and gives -1.
    if (text == nullptr || text[0] < u'0' || text[0] > u'9' || text[1] < u'0' || text[1] > u'9')
        return -1;
    // "99" gives 99, which the name lookups then turn into null.
    return (text[0] - u'0') * 10 + (text[1] - u'0');
}

}  // namespace velm::kad
