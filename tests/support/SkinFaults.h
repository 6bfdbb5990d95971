// Damaged skin files, made at test time: what a half-finished update, a
// careless artist or a full disk leave in the skin folder. Each variant turns
// the good file it replaces into its damaged bytes; none is kept in the tree.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace SkinFaults {

constexpr int kGoodSize = -1;

struct Variant {
    const char* name;
    // The damaged file's bytes, made from the good file's bytes.
    std::string (*make)(const std::string& good);
    // The size the picture has when the platform's decoder takes it; 0 x 0
    // when no decoder can. For a damaged copy of a good file, the good
    // file's size is marked by kGoodSize.
    int cx, cy;
    // A picture far larger than any screen: the row that costs most memory.
    bool bHuge;
};

// For the PNG pictures (frames and completion pictures).
const std::vector<Variant>& PngVariants();
// For the BMP pictures (button faces, badges, bar strips).
const std::vector<Variant>& BmpVariants();

// A grey picture of one byte a pixel: a file of a few megabytes that takes
// seconds to decode when it is large.
std::string GreyPng(uint32_t width, uint32_t height);

std::string ReadBytes(const std::wstring& path);
bool WriteBytes(const std::wstring& path, const std::string& bytes);

}  // namespace SkinFaults
