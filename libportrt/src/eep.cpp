// EEPROM: eight-byte blocks of the save image, served at once.

#include "portrt/eep.hpp"

#include "hostos/errors.hpp"
#include "portrt/saving.hpp"

namespace portrt {

namespace {

constexpr const char* eeprom_type_text = "Attempted to use EEPROM saving with other save type";
// Where the save-type checks report themselves.
constexpr const char* eeprom_source_file = "libportrt/src/eep";
constexpr int eeprom_write_check_line = 29;
constexpr int eeprom_read_check_line = 61;

// With every kind of save in one image, SRAM keeps the image's first 32 KiB
// (cartridge address - 0x08000000) as the save file has always held it, and the
// EEPROM's blocks follow it: at offset 0 they were the first SRAM copy's bytes,
// so an EEPROM write corrupted a save.
constexpr uint32_t eeprom_base_after_sram = 0x8000;

uint32_t block_offset(const RegisterContext* ctx) {
    const uint32_t base = get_save_type() == SaveType::All ? eeprom_base_after_sram : 0;
    return base + (static_cast<uint32_t>(ctx->gpr[reg::a1]) & 0xFF) * eeprom_block_size;
}

}  // namespace

void eeprom_probe_portrt(uint8_t*, RegisterContext* ctx) {
    switch (get_save_type()) {
        case SaveType::Eeprom4k: ctx->gpr[reg::v0] = 1; break;
        case SaveType::Eeprom16k:
        case SaveType::All: ctx->gpr[reg::v0] = 2; break;
        default: ctx->gpr[reg::v0] = 0; break;
    }
}

void osEepromWrite_portrt(uint8_t* rdram, RegisterContext* ctx) {
    if (!eeprom_allowed()) {
        hostos::fatal_message(eeprom_type_text, eeprom_source_file, eeprom_write_check_line, "osEepromWrite_portrt");
    }
    save_write(rdram, static_cast<uint32_t>(ctx->gpr[reg::a2]), block_offset(ctx), eeprom_block_size);
    ctx->gpr[reg::v0] = 0;
}

void osEepromRead_portrt(uint8_t* rdram, RegisterContext* ctx) {
    if (!eeprom_allowed()) {
        hostos::fatal_message(eeprom_type_text, eeprom_source_file, eeprom_read_check_line, "osEepromRead_portrt");
    }
    save_read(rdram, static_cast<uint32_t>(ctx->gpr[reg::a2]), block_offset(ctx), eeprom_block_size);
    ctx->gpr[reg::v0] = 0;
}

}  // namespace portrt
