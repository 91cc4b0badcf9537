// A resident ID card written out by hand from the reader's protocol: every
// text field fills all the units of its place, the photo block is zeros.
// The simulator's tests check what it sends against these bytes.
#ifndef VELM_SIM_SERIAL_READER_TESTS_FULLCARD_H
#define VELM_SIM_SERIAL_READER_TESTS_FULLCARD_H

#include "CardDeck.h"

#include <string>

namespace velm::sim {

// A card whose every field takes all the units of its place, with a photo
// block of zeros.
inline IdCardContent FullCard()
{
    IdCardContent card;
    card.name = "买买提艾力阿卜杜拉吐尔克热木江";
    card.sex = "2";
    card.nation = "05";
    card.birthDate = "19871231";
    card.address = "新疆维吾尔自治区乌鲁木齐市天山区解放南路一二三号幸福小区五号楼二单元六";
    card.idNumber = "65010219871231002X";
    card.authority = "新疆乌鲁木齐市公安局天山区分局";
    card.validFrom = "20150601";
    card.validUntil = "20350601";
    card.photo.fill(0);
    return card;
}

// Its 256-byte text block, UTF-16LE, as digit pairs.
inline const std::string kFullCardText =
    // units 0-14, name
    "704E704ED0637E829B523F965C535C67C9621054145C4B51ED7028675F6C"
    // unit 15, sex code "2"
    "3200"
    // units 16-17, nation code "05"
    "30003500"
    // units 18-25, birth date "19871231"
    "31003900380037003100320033003100"
    // units 26-60, address
    "B0658675F47E3E54145CEA81BB6C3A534C4E819C2867509F025E2959715C3A53E3893E65"
    "5753EF8D004E8C4E094EF753785E8F790F5C3A53944EF7537C698C4E555343516D51"
    // units 61-78, ID number "65010219871231002X"
    "360035003000310030003200310039003800370031003200330031003000300032005800"
    // units 79-93, issuing authority
    "B06586754C4E819C2867509F025E6C51895B405C2959715C3A530652405C"
    // units 94-101, valid from "20150601"
    "32003000310035003000360030003100"
    // units 102-109, valid until "20350601"
    "32003000330035003000360030003100"
    // units 110-127, not used: spaces
    "200020002000200020002000200020002000200020002000200020002000200020002000";

// The whole answer frame for that card: 2587 characters.
inline std::string FullCardAnswerFrame()
{
    return "D&C0A14"  // magic, 2580 characters follow
           "00"
           "000000"  // reader status, reserved
           "0100"
           "0400"                    // text and photo lengths
           + kFullCardText           // 23-534
           + std::string(2048, '0')  // 535-2582, the photo block
           +
           "00"
           "88";  // 2583-2584, then the XOR of the body
}

// The same card as a description file, with a contact card in slot 0.
inline const char* kFullCardDeck =
    "[idcard]\n"
    "name = 买买提艾力阿卜杜拉吐尔克热木江\n"
    "sex = 2\n"
    "nation = 05\n"
    "birth_date = 19871231\n"
    "address = 新疆维吾尔自治区乌鲁木齐市天山区解放南路一二三号幸福小区五号楼二单元六\n"
    "id_number = 65010219871231002X\n"
    "authority = 新疆乌鲁木齐市公安局天山区分局\n"
    "valid_from = 20150601\n"
    "valid_until = 20350601\n"
    "photo_block = 00\n"
    "[ssc]\n"
    "[contact]\n"
    "slot = 0\n"
    "atr = 3B6D00000081318065B0890100000000\n";

}  // namespace velm::sim

#endif  // VELM_SIM_SERIAL_READER_TESTS_FULLCARD_H
