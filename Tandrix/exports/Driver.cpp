/*
 * Holds the driver's single instance, a function-local static whose members are created on first
 * request and freed together by Close. The port needs the log, and the slot needs both, so each
 * accessor first creates what it depends on. CreateMifare and CreateStripe replace any earlier
 * context each time they are called.
 */
#include "exports/Driver.h"

#include "support/CardFolder.h"
#include "support/Names.h"

namespace velm::tandrix {

Driver& Driver::Instance()
{
    static Driver driver;
    return driver;
}

PortRecord& Driver::Port()
{
    // The log is attached as soon as the port record exists; calling Log() here creates the log
    // first when needed.
    if (!port_) {
        port_ = std::make_unique<PortRecord>();
        port_->SetLog(&Log());
    }
    return *port_;
}

const DiagnosticLog& Driver::Log()
{
    // The path is fixed once; a missing folder leaves a log that writes nothing.
    if (!log_)
        log_ = std::make_unique<DiagnosticLog>(CardFilePath(names::kLogFile));
    return *log_;
}

CardSlotContext& Driver::Slot()
{
    if (!slot_)
        slot_ = std::make_unique<CardSlotContext>(Port(), &Log());
    return *slot_;
}

IdCardStore& Driver::IdStore()
{
    if (!idStore_)
        idStore_ = std::make_unique<IdCardStore>();
    return *idStore_;
}

SscStore& Driver::SocialSecurityStore()
{
    if (!sscStore_)
        sscStore_ = std::make_unique<SscStore>();
    return *sscStore_;
}

MifareClassic& Driver::CreateMifare()
{
    // Each call builds a fresh context, dropping the previous one and any state it held.
    mifare_ = std::make_unique<MifareClassic>(Port());
    return *mifare_;
}

MagStripe& Driver::CreateStripe()
{
    stripe_ = std::make_unique<MagStripe>(Port());
    return *stripe_;
}

void Driver::Close()
{
    if (port_)
        port_->Close();
    // The contexts refer to the port record; they go first.
    mifare_.reset();
    stripe_.reset();
    slot_.reset();
    sscStore_.reset();
    idStore_.reset();
    // The port record is freed after everything that refers to it. The log goes last because the
    // port and slot were given its address.
    port_.reset();
    log_.reset();
}

}  // namespace velm::tandrix
