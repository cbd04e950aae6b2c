// The register record of BIOS and driver calls: AX, BX, CX and DX, in and out.
#pragma once

#include <cstdint>

// Carries the four 16-bit registers into a call and back out in the same record. The byte getters
// and setters work on halves of those words and have no storage of their own, so a write to AX
// shows at once in AH and AL.
struct Registers {
    uint16_t AX = 0, BX = 0, CX = 0, DX = 0;

    uint8_t AH() const { return static_cast<uint8_t>(AX >> 8); }
    uint8_t AL() const { return static_cast<uint8_t>(AX); }
    uint8_t BH() const { return static_cast<uint8_t>(BX >> 8); }
    uint8_t BL() const { return static_cast<uint8_t>(BX); }
    uint8_t CH() const { return static_cast<uint8_t>(CX >> 8); }
    uint8_t CL() const { return static_cast<uint8_t>(CX); }
    uint8_t DH() const { return static_cast<uint8_t>(DX >> 8); }
    uint8_t DL() const { return static_cast<uint8_t>(DX); }
    // Pair(0x12, 0x30) gives 0x1230; each setter rebuilds its word this way from the new half and
    // the old other half.
    static uint16_t Pair(uint8_t high, uint8_t low) { return static_cast<uint16_t>(high << 8 | low); }
    void SetAH(uint8_t v) { AX = Pair(v, AL()); }
    void SetAL(uint8_t v) { AX = Pair(AH(), v); }
    void SetBH(uint8_t v) { BX = Pair(v, BL()); }
    void SetBL(uint8_t v) { BX = Pair(BH(), v); }
    void SetCH(uint8_t v) { CX = Pair(v, CL()); }
    void SetCL(uint8_t v) { CX = Pair(CH(), v); }
    void SetDH(uint8_t v) { DX = Pair(v, DL()); }
    void SetDL(uint8_t v) { DX = Pair(DH(), v); }
};
