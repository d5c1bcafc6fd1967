// What a learned wiring is told to the user as (Portuguese, UTF-8): the
// wiring itself, the lines that could not be told apart, and the comment the
// configuration file gets.
#pragma once

#include <string>
#include <vector>

#include "pinswap/core/learn.h"

namespace pinswap {

// The values and pin lines of the configuration file, from "Endereço   :" on,
// each line ending in "\n".
std::string DescribeWiring(const MappingSettings& s);

// One line per group of lines that could not be told apart, under a heading,
// or "Todas as vias foram determinadas."; each line ends in "\n".
std::string DescribeUndetermined(const LearnResult& r);

// How many wirings explain the images and the first of them, one line each
// (the written one first), up to `listed`; "" when only the written one
// fits. Each line ends in "\n".
// With known_bytes, the wirings were learned from a few known bytes.
std::string DescribeAlternatives(const LearnResult& r, size_t listed, bool known_bytes = false);

// One wiring on one line: the lines it moves and its block order, e.g.
// "dados D0->D7 D7->D0; blocos n...3,2,1,0 de 4 kB".
std::string ShortWiring(const MappingSettings& s);

// The bus lines a user has to check on the board, in ascending order: those
// other fitting wirings wire differently, those named exchangeable and
// those whose level changes nothing.
struct UncertainLines {
  std::vector<int> data, address;
  bool blocks = false;  // the block order differs between fitting wirings
};
UncertainLines UncertainLinesOf(const LearnResult& r);

// "; vias incertas: D6, D7 e A14" (and "; ordem dos blocos incerta"), to
// follow the comment; "" when nothing is uncertain.
std::string UncertainComment(const UncertainLines& u);

// "Descoberta a partir de ROM.bin e EPROM.bin": the file names without their folders.
std::string LearnedComment(const std::string& rom_path, const std::string& eprom_path);

}  // namespace pinswap
