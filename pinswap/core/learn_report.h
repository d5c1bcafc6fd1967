// What a learned wiring is told to the user as (Portuguese, UTF-8): the
// wiring itself, the lines that could not be told apart, and the comment the
// configuration file gets.
#pragma once

#include <string>

#include "pinswap/core/learn.h"

namespace pinswap {

// The values and pin lines of the configuration file, from "Endereço   :" on,
// each line ending in "\n".
std::string DescribeWiring(const MappingSettings& s);

// One line per group of lines that could not be told apart, under a heading,
// or "Todas as vias foram determinadas."; each line ends in "\n".
std::string DescribeUndetermined(const LearnResult& r);

// "Descoberta a partir de ROM.bin e EPROM.bin": the file names without their folders.
std::string LearnedComment(const std::string& rom_path, const std::string& eprom_path);

}  // namespace pinswap
