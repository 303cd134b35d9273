#pragma once
// Reading back the PNG files the player and the screenshot code write.
#include <cstdint>
#include <string>
#include <vector>

// Decodes a PNG into RGBA32 rows, top row first; false when the file is missing or damaged.
bool ReadPNGFile(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba);

// The path of a file in the source tree's tests/data folder, wherever the suite runs from.
std::string TestDataPath(const std::string& name);
