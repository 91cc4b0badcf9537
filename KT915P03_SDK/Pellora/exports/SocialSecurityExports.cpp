// The social-security card's C exports.
#include "cards/SocialSecurityCard.h"

using velm::pellora::SocialSecurity;

extern "C" {

// Each export passes its argument to the SocialSecurity() object and returns that object's result
// unchanged.
KT_API int32_t kt_rf_sb_FindCard(int32_t psamSlot)
{
    return SocialSecurity().Find(psamSlot);
}

KT_API int32_t kt_rf_sb_ReadCardIssuers(char* output1, char* output2, char* output3, char* output4, char* output5,
                                        char* output6, char* output7)
{
    // The seven caller buffers are gathered in argument order, so ReadIssuers fills them by index.
    char* const outputs[7] = {output1, output2, output3, output4, output5, output6, output7};
    return SocialSecurity().ReadIssuers(outputs);
}

KT_API int32_t kt_rf_sb_ReadCardholder(char* output1, char* output2, char* output3, char* output4, char* output5,
                                       char* output6, char* output7)
{
    // The same seven-buffer order for ReadHolder.
    char* const outputs[7] = {output1, output2, output3, output4, output5, output6, output7};
    return SocialSecurity().ReadHolder(outputs);
}

KT_API int32_t kt_rf_sb_ReadFingerprint(char* output)
{
    return SocialSecurity().ReadFingerprint(output);
}

KT_API int32_t kt_rf_sb_ReadPhoto(char* output)
{
    return SocialSecurity().ReadPhoto(output);
}

}  // extern "C"
