/*
 * Maps each LibRDX result code, including those the worker sends in its final message, to constant
 * English text. The texts are held in a static table of code and text pairs, which ErrorText
 * searches through exports::FindErrorText. An unknown code gives null, and OCR_GetErrorStr passes
 * that on unchanged.
 */
#include "Errors.h"

namespace velm::rdx {
namespace {

// The worker reports its own failures with these codes too (in its final
// message), so their texts are here as well.
constexpr exports::ErrorText kErrorTexts[] = {
    {OCR_OK, u"no error"},
    {OCR_ERROR_EXCEPTION, u"exception error"},
    {OCR_ERROR_INVALID_HANDLE, u"invalid handle"},
    {OCR_ERROR_INVALID_ARGUMENT, u"invalid argument"},
    {OCR_ERROR_NOT_STARTED, u"OCR is not initialized"},
    {OCR_ERROR_OUT_OF_MEMORY, u"out of memory"},
    {OCR_ERROR_ALREADY_STARTED, u"OCR has been initialized"},
    {OCR_ERROR_OUTPUT_FORMAT, u"unsupported output file format"},
    {OCR_ERROR_BUSY, u"an OCR job is running"},
    {OCR_ERROR_ENGINE_LOAD, u"failed to load the OCR engine library"},
    {OCR_ERROR_ENGINE_ENTRY, u"the OCR engine library has no InitializeEngine entry"},
    {OCR_ERROR_IMAGE_NOT_FOUND, u"image file not found"},
    {OCR_ERROR_WORKER_START, u"failed to start the OCR worker"},
    {OCR_ERROR_PROCESSING, u"failed to process the document"},
    {OCR_ERROR_WORKER_LOST, u"the OCR worker ended without a result"},
    {OCR_ERROR_ABORTED, u"document processing was aborted"},
    {OCR_ERROR_MULTIPROCESSING, u"failed to read the multi-processing parameters"},
    {OCR_ERROR_LANGUAGE_DATABASE, u"failed to create the language database"},
    {OCR_ERROR_LANGUAGE, u"failed to create the recognition language"},
    {OCR_ERROR_RECOGNIZER, u"failed to read the recognizer parameters"},
    {OCR_ERROR_SYNTHESIS, u"failed to read the page synthesis parameters"},
    {OCR_ERROR_PROFILE, u"failed to load the recognition profile"},
    {OCR_ERROR_PREPARE_MODE, u"failed to create the image preparation mode"},
    {OCR_ERROR_DOCUMENT, u"failed to create the document"},
    {OCR_ERROR_CONNECTION_POINTS, u"the document has no connection-point container"},
    {OCR_ERROR_EVENTS_POINT, u"the document events connection point was not found"},
    {OCR_ERROR_EVENTS_CONNECT, u"failed to connect the document events"},
    {OCR_ERROR_JOB_TEXT, u"the job text is not JSON with an images array"},
    {OCR_ERROR_NO_IMAGE, u"no image could be loaded"},
    {OCR_ERROR_TEXT_EXPORT_PARAMS, u"failed to create the text export parameters"},
    {OCR_ERROR_EXPORT, u"failed to export the document"},
    {OCR_ERROR_RTF_EXPORT_PARAMS, u"failed to create the RTF export parameters"},
    {OCR_ERROR_PAPER_SIZE_PARAMS, u"failed to read the paper size parameters"},
    {OCR_ERROR_PDF_EXPORT_PARAMS, u"failed to create the PDF export parameters"},
    {OCR_ERROR_XL_EXPORT_PARAMS, u"failed to create the spreadsheet export parameters"},
    {OCR_ERROR_ENGINE_INIT, u"failed to initialize the OCR engine"},
    {OCR_ERROR_FILE_WRITE, u"failed to write the output file"},
};
// Checked at compile time, so listing a code twice stops the build instead of leaving two texts
// that a search by code must choose between.
static_assert(exports::CodesAreUnique(kErrorTexts));

}  // namespace

const char16_t* ErrorText(int32_t code) noexcept
{
    // The text is taken from kErrorTexts, which is constant and static, and the function needs no
    // instance. That is why OCR_GetErrorStr can be called with any code, even before OCR_Create or
    // after OCR_Delete, and why callers must treat the result as read-only.
    return exports::FindErrorText(kErrorTexts, code);
}

}  // namespace velm::rdx
