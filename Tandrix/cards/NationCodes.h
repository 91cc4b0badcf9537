// The resident ID card's nation codes and their names.
#ifndef VELM_TANDRIX_CARDS_NATIONCODES_H
#define VELM_TANDRIX_CARDS_NATIONCODES_H

namespace velm::tandrix {

// The name of a nation code; "其他" for a code the table does not hold.
const char16_t* NationName(int code);

}  // namespace velm::tandrix

#endif  // VELM_TANDRIX_CARDS_NATIONCODES_H
