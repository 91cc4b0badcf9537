/*
 * Builds the hospital-stay and outpatient dictionaries from compact tables. Each Block lists its
 * fields once with a repeat count, and Expand unrolls the blocks into one flat list with running
 * offsets. The constructor takes the record's size from the end of the last field and copies the
 * five files' identifiers and lengths. Of builds each dictionary once, on its first call. EntryAt
 * and PartOf map a byte offset back to a field's index, or to one of the five parts and that
 * part's start.
 */
#include "cards/HealthDictionary.h"

namespace velm::pellora {
namespace {

constexpr FieldType ans = FieldType::kText, cn = FieldType::kDigits, b = FieldType::kBinary;

struct Field {
    const char* name;
    FieldType type;
    // Bytes the field takes in the record; Expand adds it to the running offset, so it also places
    // every field after this one.
    size_t length;
};

// Fields repeated in numbered blocks: `times` blocks, each field's name
// followed by the block's number (once: the names as they stand).
struct Block {
    int times;
    std::vector<Field> fields;
};

// clang-format off
const std::vector<Block> kHospital = {
    {1, {{"住院机构名称", ans, 70}, {"住院机构组织机构代码", ans, 10}, {"入院日期", cn, 4},
         {"住院患者住院次数", cn, 2}, {"病案号", ans, 18}, {"住院患者入院科室名称", ans, 50},
         {"住院患者入院病情", cn, 1}, {"住院患者医院感染名称", ans, 50}, {"住院患者损伤和中毒外部原因", ans, 7}}},
    {3, {{"住院患者血清学检查项目代码", cn, 1}, {"住院患者血清学检查结果代码", cn, 1}, {"疾病诊断名称", ans, 50},
         {"疾病诊断代码", ans, 7}, {"确诊日期", cn, 4}, {"住院患者诊断符合情况-详细描述", ans, 20},
         {"住院患者诊断符合情况-代码", cn, 1}, {"住院患者疾病诊断类型-详细描述", ans, 20},
         {"住院患者疾病诊断类型-代码", cn, 1}, {"住院患者治疗结果代码", cn, 1}, {"手术/操作-名称", ans, 80},
         {"手术/操作-代码", ans, 5}, {"手术/操作-日期", cn, 4}, {"麻醉-方法", ans, 50}, {"麻醉-方法代码", cn, 1},
         {"手术切口愈合等级代码", cn, 1}}},
    {4, {{"住院期间输血品种代码", cn, 1}, {"住院期间输血量", cn, 2}, {"住院患者输血量计量单位", ans, 10}}},
    {1, {{"住院患者抢救次数", cn, 2}, {"住院患者抢救成功次数", cn, 2}, {"出院日期", cn, 4},
         {"住院患者出院科室名称", ans, 50}, {"住院患者住院天数", cn, 3}, {"住院患者尸检标志", b, 1},
         {"住院患者随诊标志", b, 1}, {"住院费用-医疗付款方式代码", cn, 1}}},
    {20, {{"住院费用-分类", ans, 20}, {"住院费用-分类代码", ans, 1}, {"住院费用-金额", cn, 5}}},
    {1, {{"住院总费用", cn, 5}, {"床位费", cn, 5}, {"住院护理费", cn, 5}, {"住院西药费", cn, 5},
         {"住院中药费", cn, 5}, {"住院化验费", cn, 5}, {"住院诊疗费", cn, 5}, {"住院手术费", cn, 5},
         {"住院检查费", cn, 5}, {"其他住院费用", cn, 5}, {"交易信息签名", b, 64}, {"SAM卡证书", b, 190}}},
};

// In the second block, seven fields repeat five times, giving 35 entries from 症状名称1 to 症状持续时间5.
const std::vector<Block> kOutpatient = {
    {1, {{"就诊机构名称", ans, 70}, {"就诊机构组织机构代码", ans, 10}, {"就诊日期时间", cn, 7},
         {"门诊号", ans, 18}, {"就医科室名称", ans, 50}, {"医疗付款方式", cn, 1}}},
    {5, {{"症状名称", ans, 50}, {"症状代码", ans, 5}, {"诊断日期", cn, 4}, {"门诊诊断名称", ans, 50},
         {"门诊诊断代码", ans, 7}, {"发病日期时间", cn, 7}, {"症状持续时间", cn, 2}}},
    {10, {{"检查/检验项目名称", ans, 80}, {"检查/检验结果代码", cn, 1}, {"检查/检验定量结果", cn, 5},
          {"检查/检验计量单位", ans, 20}, {"检查/检验项目代码", ans, 20}}},
    {5, {{"药物名称", ans, 50}, {"药物剂型代码", cn, 1}, {"用药天数", cn, 3}, {"药物使用频率", ans, 20},
         {"药物使用剂量单位", ans, 6}, {"药物使用次剂量", cn, 3}, {"药物使用总剂量", cn, 6},
         {"药物使用途径代码", cn, 2}}},
    {3, {{"手术/操作名称", ans, 80}, {"手术/操作代码", ans, 5}, {"手术/操作日期", cn, 4}}},
    {10, {{"门诊费用分类名称", ans, 20}, {"门诊费用分类代码", cn, 1}, {"门诊费用金额", cn, 4}}},
    {1, {{"交易信息签名", b, 64}, {"SAM卡证书", b, 190}}},
};

const uint16_t kHospitalFiles[5] = {0xEE01, 0xEE02, 0xEE03, 0xEE04, 0xEE05};
// The first three parts match the first three blocks: 212 is the first block's sum, 741 is 3 × 247
// and 52 is 4 × 13. The five parts sum to 1861, while the hospital fields sum to 1893.
const size_t kHospitalParts[5] = {212, 741, 52, 63, 793};
const uint16_t kOutpatientFiles[5] = {0xED01, 0xED02, 0xED03, 0xED04, 0xED05};
// The first three parts match blocks one to three: 156, 625 = 5 × 125 and 1260 = 10 × 126. Part 3
// holds blocks four and five, 455 + 267 = 722.
const size_t kOutpatientParts[5] = {156, 625, 1260, 722, 472};
// clang-format on

std::vector<DictionaryField> Expand(const std::vector<Block>& blocks)
{
    std::vector<DictionaryField> fields;
    // The offset runs across all blocks and repetitions, so each field's offset is the sum of
    // every length before it.
    size_t offset = 0;
    for (const Block& block : blocks) {
        for (int n = 1; n <= block.times; ++n) {
            for (const Field& field : block.fields) {
                // A block with times 3 yields 疾病诊断名称1, 疾病诊断名称2 and 疾病诊断名称3; a block with times 1
                // keeps the bare name.
                const std::string name = block.times == 1 ? field.name : field.name + std::to_string(n);
                fields.push_back({name, field.type, field.length, offset});
                offset += field.length;
            }
        }
    }
    return fields;
}

}  // namespace

TreatmentDictionary::TreatmentDictionary(std::vector<DictionaryField> fields, const uint16_t (&files)[5],
                                         const size_t (&bytes)[5])
    : fields_(std::move(fields))
{
    // The fields must not be empty. bytes_ is the end of the last field: 1893 for the hospital
    // record.
    bytes_ = fields_.back().offset + fields_.back().length;
    for (size_t i = 0; i < 5; ++i) {
        partFiles_[i] = files[i];
        partBytes_[i] = bytes[i];
    }
}

int TreatmentDictionary::EntryAt(size_t offset) const
{
    // Linear scan that matches only exact field starts; an offset inside a field gives -1.
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i].offset == offset)
            return static_cast<int>(i);
    }
    return -1;
}

// Example with the hospital parts: offset 1000 passes part 0 (0 to 211) and part 1 (212 to 952),
// then falls in part 2, because 1000 < 953 + 52. It returns 2 with partStart 953.
size_t TreatmentDictionary::PartOf(size_t offset, size_t* partStart) const
{
    size_t start = 0;
    for (size_t part = 0; part < 4; ++part) {
        if (offset < start + partBytes_[part]) {
            *partStart = start;
            return part;
        }
        start += partBytes_[part];
    }
    *partStart = start;
    // Any offset past the first four parts lands in part 4, whatever part 4's length.
    return 4;
}

const TreatmentDictionary& TreatmentDictionary::Of(TreatmentRecord record)
{
    // Function-local statics are built on the first call, with initialization that is thread-safe
    // under C++11, and they live for the rest of the process.
    static const TreatmentDictionary hospital(Expand(kHospital), kHospitalFiles, kHospitalParts);
    static const TreatmentDictionary outpatient(Expand(kOutpatient), kOutpatientFiles, kOutpatientParts);
    // Any value other than kHospital yields the outpatient dictionary.
    return record == TreatmentRecord::kHospital ? hospital : outpatient;
}

}  // namespace velm::pellora
