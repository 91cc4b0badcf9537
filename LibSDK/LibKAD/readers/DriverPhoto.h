// The holder's photo as a driver hands it over in a picture: a bitmap in
// memory (KT915P03) or an image file the driver wrote where LibKAD told it
// (mt, zz), coded as JPEG and then Base64 for the callback. Each failure is
// logged under the back-end's name with the texts of LibIMK and LibUTK.
#ifndef VELM_LIBSDK_LIBKAD_READERS_DRIVERPHOTO_H
#define VELM_LIBSDK_LIBKAD_READERS_DRIVERPHOTO_H

#include "CardRecords.h"
#include "ReaderDriver.h"

#include <cstdint>
#include <string>

namespace velm::kad {

// The file a driver is told to write the photo to: name in the private
// runtime folder (empty when there is none). The previous read's photo is
// removed first, so a driver that writes none never hands on the last
// holder's; the new one stays after the read.
std::string FreshPhotoPath(const char* name);

// 24-bit pixels, top row first: JPEG of quality 85 at 96 dots per inch,
// then Base64. 0, or 4 when memory ran out and 1 for any other failure.
int32_t CodePhotoPixels(const ReaderDriver& driver, int32_t width, int32_t height, const void* pixels,
                        PhotoText& photo);

// The image file at path (any format LibIMK reads) coded the same way.
// widenFailure is the code when the path cannot be widened.
int32_t CodePhotoFile(const ReaderDriver& driver, const std::string& path, int32_t widenFailure, PhotoText& photo);

}  // namespace velm::kad

#endif  // VELM_LIBSDK_LIBKAD_READERS_DRIVERPHOTO_H
