/* The job record as a C caller sees it: the header compiles as C with the
 * same layout (its static assertions hold here too). */
#include "common/LibPRX.h"

size_t PrxJobSizeFromC(void)
{
    return sizeof(prx_job);
}

size_t PrxJobWatermarksOffsetFromC(void)
{
    return offsetof(prx_job, watermarks);
}

void* PrxJobWatermarksRoundTripFromC(void* list)
{
    static prx_job job;
    memset(&job, 0, sizeof job);
    PRX_Job_SetWatermarks(&job, list);
    return PRX_Job_Watermarks(&job);
}
