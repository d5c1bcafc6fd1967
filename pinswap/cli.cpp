/*
 * Turns an argument list into one conversion, wiring search or image chore, and its result into an
 * exit code. WantsCommandLine only looks for a known option. RunCommandLine first records every
 * option and file name, then checks how they combine, and only then calls Convert, Learn,
 * LearnKnown or RunChore. The three wiring commands check paths and lengths before they read an
 * image, and they write last. Exact results of both kinds of learning end in WriteLearned, while
 * Learn turns to LearnClosest when no exact wiring exists.
 */
#include "pinswap/cli.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "pinswap/cli_chores.h"
#include "pinswap/core/chores.h"
#include "pinswap/core/config_file.h"
#include "pinswap/core/conversion.h"
#include "pinswap/core/image_file.h"
#include "pinswap/core/learn.h"
#include "pinswap/core/learn_closest.h"
#include "pinswap/core/learn_hints.h"
#include "pinswap/core/learn_known.h"
#include "pinswap/core/learn_report.h"
#include "pinswap/core/messages.h"

#ifndef PINSWAP_VERSION
// The build may define the version; "0" stands in when it does not.
#define PINSWAP_VERSION "0"
#endif

namespace pinswap {

namespace {

// Goes to standard output with code 0 for --help, and to standard error after the message of a
// usage error.
constexpr const char* kUsage =
    "Uso: pinswap --encode|--decode --config LIGACAO.txt ENTRADA SAIDA\n"
    "     pinswap --learn ROM EPROM --config LIGACAO.txt\n"
    "     pinswap --help | --version\n"
    "Sem opções, pinswap abre a sua janela.\n"
    "\n"
    "  --encode        codifica a ROM simples ENTRADA para a EPROM e grava SAIDA\n"
    "  --decode        decodifica o conteúdo da EPROM ENTRADA e grava a ROM em SAIDA\n"
    "  --learn         descobre a ligação que transforma a ROM simples ROM no\n"
    "                  conteúdo da EPROM EPROM e grava-a no arquivo de --config\n"
    "  --config ARQ    arquivo de configuração com a ligação das vias\n"
    "  --help          mostra esta ajuda\n"
    "  --version       mostra a versão\n"
    "\n"
    "Código de saída: 0 quando SAIDA foi gravado, 1 em qualquer erro.\n"
    "Com --learn: 0 quando a configuração foi gravada, 1 quando nenhuma ligação\n"
    "explica as imagens ou em qualquer erro.\n"
    "\n"
    "  --all           com --learn, lista até 1000 das ligações que servem (sem ele,\n"
    "                  as 8 primeiras)\n"
    "  --closest       com --learn, quando nenhuma ligação explica as imagens, grava\n"
    "                  a mais próxima (sem ele, só a descreve)\n"
    "  --known BYTES   com --learn, no lugar da ROM: só alguns bytes conhecidos dela,\n"
    "                  como 0:41,42;16:4D,53,58 (deslocamento:bytes; o deslocamento\n"
    "                  em decimal, ou em hexadecimal com 0x ou h, e os bytes em\n"
    "                  hexadecimal), ou um arquivo com essas linhas:\n"
    "                  pinswap --learn --known BYTES EPROM --config LIGACAO.txt\n"
    "\n"
    "Tarefas com imagens, sem ligação das vias:\n"
    "  pinswap --pad TAMANHO ENTRADA SAIDA [--fill HH] [--upper]\n"
    "  pinswap --mirror TAMANHO ENTRADA SAIDA\n"
    "  pinswap --swap-bytes ENTRADA SAIDA\n"
    "  pinswap --split ENTRADA PAR IMPAR\n"
    "  pinswap --merge PAR IMPAR SAIDA\n"
    "  pinswap --test-image TAMANHO SAIDA\n"
    "\n"
    "  --pad           completa a imagem ENTRADA até TAMANHO (32768, 32k, 2M) com\n"
    "                  bytes FFh e grava SAIDA\n"
    "  --fill HH       com --pad, completa com o byte HH em hexadecimal (00, FF)\n"
    "  --upper         com --pad, põe a imagem no fim da EPROM, e não no início\n"
    "  --mirror        repete a imagem ENTRADA até encher TAMANHO e grava SAIDA\n"
    "  --swap-bytes    troca os dois bytes de cada palavra de 16 bits\n"
    "  --split         separa uma imagem de 16 bits nos bytes pares (PAR) e nos\n"
    "                  bytes ímpares (IMPAR), para duas EPROMs de 8 bits\n"
    "  --merge         junta os bytes pares PAR e os ímpares IMPAR numa imagem de\n"
    "                  16 bits\n"
    "  --test-image    grava uma imagem de teste de TAMANHO (uma potência de 2) em\n"
    "                  que todas as vias se distinguem: grave-a, leia-a pela placa e\n"
    "                  descubra a ligação com --learn\n";

// Becomes LearnOptions::listed under --all and is printed in the hint of WriteLearned. The help
// text above spells out 1000 by hand, so the two must change together.
constexpr size_t kListedWithAll = 1000;

// Everything the run needs from outside comes from the arguments; failures
// go to standard error.
class CommandLineHost : public ConversionHost {
 public:
  // The stream is kept by reference and must outlive the host; Convert makes the host on its stack
  // for a single RunConversion call.
  CommandLineHost(std::string output, std::ostream& err) : output_(std::move(output)), err_(err) {}
  void ReportProgress(uint64_t, uint64_t) override {}
  void ProcessEvents() override {}
  void CaptureLineMaps(MappingSettings&) override {}  // the maps came from the file
  void ShowError(std::string_view message) override { err_ << message << '\n'; }
  void BeginPass() override {}
  void EndPass() override {}
  // The flag is ignored because the command line has already fixed the one output path, so there
  // is nobody to ask.
  std::string AskOutputName(bool) override { return output_; }
  void RedrawViews() override {}

 private:
  std::string output_;
  std::ostream& err_;
};

// Returns the exit code 1 so that a caller can report and leave in one return statement.
int UsageError(std::ostream& err, const std::string& what) {
  err << "pinswap: " << what << '\n' << kUsage;
  return 1;
}

// Reads an image file for a command, with the window's messages on failure.
bool ReadInput(const std::string& path, std::vector<uint8_t>& image, std::ostream& err) {
  uint64_t length = 0;
  if (!ExamineFile(path, length)) {
    err << kMsgInvalidFile << '\n';
    return false;
  }
  // An empty message means the length is accepted. This comes before the read so that a file of a
  // refused length is never loaded.
  if (const std::string refused = ImageLengthMessage(length); !refused.empty()) {
    err << refused << '\n';
    return false;
  }
  // The read can still fail after the checks above, for example when the file disappears in
  // between, so its result has messages of its own.
  const ImageReadResult r = ReadImageFile(path, image);
  if (r != ImageReadResult::Ok) {
    err << ImageReadMessage(r) << '\n';
    return false;
  }
  return true;
}

int Convert(bool encode, const std::string& config, const std::string& input,
            const std::string& output, std::ostream& err) {
  // The wiring file given where the output goes would be lost to the image.
  std::error_code ec;
  // The text comparison catches equal names even when no such file exists yet. equivalent catches
  // two spellings of one existing file, such as a.txt and ./a.txt. With ec it returns false
  // instead of throwing when SAIDA does not exist, which is the normal case for a new output.
  if (config == output || std::filesystem::equivalent(config, output, ec)) {
    err << kMsgOutputIsConfig << '\n';
    return 1;
  }
  MappingSettings settings;
  // The reader fills settings through this target, so settings must be declared first and is ready
  // for RunConversion once the read returns Ok.
  SettingsTarget target(settings);
  const ConfigReadResult c = ReadConfigFile(config, target);
  if (c != ConfigReadResult::Ok) {
    err << ConfigReadMessage(c) << '\n';
    return 1;
  }
  std::vector<uint8_t> rom, eprom;
  // Only the source side is loaded: encoding fills rom and leaves eprom empty, decoding does the
  // reverse. RunConversion receives both with the same flag.
  if (!ReadInput(input, encode ? rom : eprom, err)) return 1;
  CommandLineHost host(output, err);
  const ConversionOutcome outcome = RunConversion(encode, settings, rom, eprom, host);
  // Every outcome except Saved becomes 1, which keeps the promise of the help text that 0 means
  // SAIDA was written.
  return outcome == ConversionOutcome::Saved ? 0 : 1;
}

// Two images no wiring can relate are refused by their lengths before either
// is read, so a large file given by mistake is not read whole.
bool LengthsCanMatch(const std::string& rom, const std::string& eprom, std::ostream& err) {
  uint64_t a = 0, b = 0;
  // The second file is not examined when the first one fails, and one message serves for both.
  if (!ExamineFile(rom, a) || !ExamineFile(eprom, b)) {
    err << kMsgInvalidFile << '\n';
    return false;
  }
  const LearnFailure f = CheckLearnFileLengths(a, b);
  if (f != LearnFailure::None) {
    err << LearnMessage(f) << '\n';
    return false;
  }
  return true;
}

// The configuration must not replace one of the images it was learned from.
bool NamesAnImage(const std::string& config, const std::string& rom, const std::string& eprom) {
  // A configuration that does not exist yet compares as false and passes. No text comparison is
  // needed as in Convert: Learn calls this after LengthsCanMatch has found both images, so an
  // equal name leads to an existing file and equivalent sees it.
  std::error_code ec;
  return std::filesystem::equivalent(config, rom, ec) ||
         std::filesystem::equivalent(config, eprom, ec);
}

// No wiring explains the images exactly: the closest one, and what explains
// the difference; written only when asked for.
int LearnClosest(const std::vector<uint8_t>& rom, const std::vector<uint8_t>& eprom,
                 const std::string& rom_path, const std::string& eprom_path,
                 const std::string& config, bool write, LearnFailure failure, std::ostream& out,
                 std::ostream& err) {
  // The failure that led here is printed first, so the closest wiring reads as its continuation.
  err << LearnMessage(failure) << '\n';
  ClosestWiring closest = FindClosestWiring(rom, eprom);
  if (!closest.found) return 1;  // another ROM: nothing more to say
  err << DescribeClosest(closest);
  // A description alone still counts as failure: exit code 1 without --closest, 0 only once the
  // configuration is written.
  if (!write) {
    err << "Nada foi gravado; --closest grava a ligação mais próxima.\n";
    return 1;
  }
  // The suffix marks the saved file as an approximation, to tell it from a wiring that explains
  // the images exactly. It must be set before FormatConfig builds the text.
  closest.settings.comment = LearnedComment(rom_path, eprom_path) + " (ligação mais próxima)";
  if (!WriteFileReplacing(config, FormatConfig(closest.settings))) {
    err << kMsgWriteError << '\n';
    return 1;
  }
  out << "Ligação mais próxima:\n"
      << DescribeWiring(closest.settings) << '\n'
      << "Configuração gravada em " << config << ".\n";
  return 0;
}

// The report of a learned wiring and its writing, for both kinds of learning.
int WriteLearned(LearnResult& learned, const std::string& comment, const std::string& config,
                 bool all, const LearnOptions& options, bool known, std::ostream& out,
                 std::ostream& err) {
  // Set before FormatConfig, which makes the file's text from these settings.
  learned.settings.comment = comment;
  // The file is written before anything is reported, so a failed write leaves standard output
  // empty and no success is announced.
  if (!WriteFileReplacing(config, FormatConfig(learned.settings))) {
    err << kMsgWriteError << '\n';
    return 1;
  }
  out << "Ligação descoberta:\n" << DescribeWiring(learned.settings) << '\n';
  if (const std::string others = DescribeAlternatives(learned, options.listed, known);
      !others.empty()) {
    // The hint appears only when more wirings fit than were kept: with 20 fitting and 8 kept it is
    // printed, with 5 and 5 it is not. Under --all it would be pointless, since the list already
    // has its largest limit.
    out << others;
    if (!all && learned.alternatives.size() < learned.fitting)
      out << "  (--all mostra até " << kListedWithAll << " delas.)\n";
    out << '\n';
  }
  out << DescribeUndetermined(learned) << "Configuração gravada em " << config << ".\n";
  return 0;
}

// --known BYTES EPROM: the wiring from a few known bytes of the ROM.
int LearnKnown(const std::string& items, const std::string& eprom_path, const std::string& config,
               bool all, std::ostream& out, std::ostream& err) {
  // The argument itself is the text to parse unless it names an existing file.
  std::string text = items;
  uint64_t length = 0;
  // An existing file of that name wins over reading the argument as bytes, and its contents
  // replace text. The limit passed for it is 1 << 20, that is 1048576 bytes. length is only a
  // by-product here and is filled again for the EPROM below.
  if (ExamineFile(items, length) && !ReadWholeFile(items, text, 1 << 20)) {
    err << kMsgReadError << '\n';
    return 1;
  }
  std::vector<KnownByte> known;
  std::string bad;
  // The bytes are parsed before the EPROM is touched, so a typing error is reported without any
  // image being read. bad goes into the message.
  if (!ParseKnownBytes(text, known, bad)) {
    err << KnownBytesParseMessage(bad) << '\n';
    return 1;
  }
  std::error_code ec;
  // The same rule as NamesAnImage, for the only image there is. A missing EPROM compares as false
  // here and is reported by ExamineFile just below.
  if (std::filesystem::equivalent(config, eprom_path, ec)) {
    err << kMsgLearnConfigIsImage << '\n';
    return 1;
  }
  std::vector<uint8_t> eprom;
  if (!ExamineFile(eprom_path, length)) {
    err << kMsgInvalidFile << '\n';
    return 1;
  }
  // There is no ROM file to measure, so the EPROM's length is given for both sides and the two
  // cannot differ.
  if (const LearnFailure f = CheckLearnLengths(length, length); f != LearnFailure::None) {
    err << LearnMessage(f) << '\n';
    return 1;
  }
  // The known bytes are checked against the length alone, before the image is read.
  if (const std::string problem = KnownBytesProblem(known, length); !problem.empty()) {
    err << problem << '\n';
    return 1;
  }
  if (!ReadInput(eprom_path, eprom, err)) return 1;
  LearnOptions options;
  // Without --all the default of LearnOptions stays in force.
  if (all) options.listed = kListedWithAll;
  LearnResult learned = LearnFromKnownBytes(known, eprom, options);
  // This failure has its own wording for known bytes and ends the run, whereas Learn goes on to
  // LearnClosest.
  if (learned.failure == LearnFailure::NoWiring) {
    err << kMsgLearnKnownNoWiring << '\n';
    return 1;
  }
  if (learned.failure != LearnFailure::None) {
    err << LearnMessage(learned.failure) << '\n';
    return 1;
  }
  // The words "bytes conhecidos" take the place of the ROM's path in the comment; the true flag is
  // handed on to DescribeAlternatives.
  return WriteLearned(learned, LearnedComment("bytes conhecidos", eprom_path), config, all,
                      options, true, out, err);
}

int Learn(const std::string& rom_path, const std::string& eprom_path, const std::string& config,
          bool all, bool closest, std::ostream& out, std::ostream& err) {
  if (!LengthsCanMatch(rom_path, eprom_path, err)) return 1;
  if (NamesAnImage(config, rom_path, eprom_path)) {
    err << kMsgLearnConfigIsImage << '\n';
    return 1;
  }
  std::vector<uint8_t> rom, eprom;
  if (!ReadInput(rom_path, rom, err) || !ReadInput(eprom_path, eprom, err)) return 1;
  // A warning only: it goes to standard error and the search runs anyway.
  err << SwappedImagesWarning(rom, eprom);
  LearnOptions options;
  if (all) options.listed = kListedWithAll;
  LearnResult learned = LearnWiring(rom, eprom, nullptr, options);
  // These two failures lead to the closest wiring, with --closest deciding whether it is written.
  // Any other failure ends below with its message.
  if (learned.failure == LearnFailure::NoWiring || learned.failure == LearnFailure::SizesDiffer)
    return LearnClosest(rom, eprom, rom_path, eprom_path, config, closest, learned.failure, out, err);
  if (learned.failure != LearnFailure::None) {
    err << LearnMessage(learned.failure) << '\n';
    return 1;
  }
  return WriteLearned(learned, LearnedComment(rom_path, eprom_path), config, all, options, false,
                      out, err);
}

}  // namespace

// One known option anywhere in the list is enough; file names alone or an unknown option are not.
// rfind with position 0 is a prefix test, so "--config=a.txt" matches and "--config.txt" does not.
// A new option must be added both here and in RunCommandLine.
bool WantsCommandLine(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    Chore chore;
    if (ChoreOfOption(a, chore) || a == "--fill" || a.rfind("--fill=", 0) == 0 || a == "--upper" ||
        a == "--all" || a == "--closest" || a == "--known" || a.rfind("--known=", 0) == 0)
      return true;
    if (a == "--encode" || a == "--decode" || a == "--learn" || a == "--config" ||
        a.rfind("--config=", 0) == 0 || a == "--help" || a == "-h" || a == "--version")
      return true;
  }
  return false;
}

// Options and files may come in any order, so combinations are judged only after the loop. --help
// and --version act as soon as they are met: an unknown option before --help is an error, one
// after it is never seen.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  int direction = 0;  // 1 encode, 2 decode, 3 learn, 4 a chore
  // Means something only when direction is 4.
  Chore chore = Chore::Pad;
  ChoreOptions chore_options;
  // The value cannot show whether --fill was given, because FF is also the default; this flag lets
  // --fill FF without --pad be refused.
  bool have_fill = false;
  bool all = false;
  bool closest = false;
  // Kept apart from the text because --known= gives an empty string and still selects learning
  // from known bytes.
  bool have_known = false;
  std::string known;
  std::string config;
  bool have_config = false;
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    // The reference stays on the option even after ++i has moved on to its value.
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      out << kUsage;
      return 0;
    }
    if (a == "--version") {
      out << "pinswap " << PINSWAP_VERSION << '\n';
      return 0;
    }
    if (a == "--encode" || a == "--decode" || a == "--learn") {
      const int d = a == "--encode" ? 1 : a == "--decode" ? 2 : 3;
      // Repeating the same option is accepted; only a different action conflicts.
      if (direction != 0 && direction != d)
        return UsageError(err, direction == 3 || d == 3
                                   ? "--learn não pode ser usado com --encode ou --decode."
                                   : "--encode e --decode não podem ser usados juntos.");
      direction = d;
    } else if (Chore c; ChoreOfOption(a, c)) {
      // --pad given twice passes, --pad after --mirror fails on c != chore, and --pad after
      // --encode fails because direction is 1.
      if (direction != 0 && (direction != 4 || c != chore))
        return UsageError(err, std::string(a) + " não pode ser usado com outra ação.");
      direction = 4;
      chore = c;
    } else if (a == "--fill" || a.rfind("--fill=", 0) == 0) {
      std::string value;
      if (a == "--fill") {
        // Keeps args[++i] in range. The next argument is taken as the value whatever it looks
        // like, so "--fill --upper" ends as an invalid byte.
        if (i + 1 >= args.size()) return UsageError(err, "falta o byte depois de --fill.");
        value = args[++i];
      } else {
        // "--fill=" has 7 characters, so "--fill=00" leaves "00". The same count gives 8 for
        // "--known=" and 9 for "--config=".
        value = a.substr(7);
      }
      if (!ParseFillByte(value, chore_options.fill))
        return UsageError(err, "byte inválido em --fill: " + value);
      have_fill = true;
    } else if (a == "--all") {
      all = true;
    } else if (a == "--closest") {
      closest = true;
    } else if (a == "--known" || a.rfind("--known=", 0) == 0) {
      if (a == "--known") {
        if (i + 1 >= args.size()) return UsageError(err, "faltam os bytes depois de --known.");
        known = args[++i];
      } else {
        known = a.substr(8);
      }
      have_known = true;
    } else if (a == "--upper") {
      chore_options.upper = true;
    } else if (a == "--config") {
      if (i + 1 >= args.size()) return UsageError(err, "falta o arquivo depois de --config.");
      config = args[++i];
      have_config = true;
    } else if (a.rfind("--config=", 0) == 0) {
      config = a.substr(9);
      have_config = true;
    } else if (a == "--") {
      // Everything after "--" is a file name, which is how a name starting with a dash can be
      // given.
      files.insert(files.end(), args.begin() + static_cast<ptrdiff_t>(i) + 1, args.end());
      break;
    } else if (a.size() > 1 && a[0] == '-') {
      return UsageError(err, "opção desconhecida: " + a);
    } else {
      // A lone "-" and an empty argument also land here; empty names are refused by the checks
      // after the loop.
      files.push_back(a);
    }
  }
  if (direction == 0) return UsageError(err, "falta --encode, --decode ou --learn.");
  if ((all || closest || have_known) && direction != 3)
    return UsageError(err, "--all, --closest e --known só servem com --learn.");
  // --upper needs no flag of its own: it starts false and its option can only make it true.
  if ((have_fill || chore_options.upper) && !(direction == 4 && chore == Chore::Pad))
    return UsageError(err, "--fill e --upper só servem com --pad.");
  if (direction == 4) {
    // RunChore relies on this count when it reads its arguments by position. The size counts too:
    // --pad needs three.
    if (files.size() != ChoreArgumentCount(chore) ||
        std::any_of(files.begin(), files.end(), [](const std::string& f) { return f.empty(); }))
      return UsageError(err, std::string(ChoreOption(chore)) + " precisa de " +
                                 ChoreArgumentNames(chore) + ".");
    return RunChore(chore, files, chore_options, err);
  }
  // Chores have already returned, so this is asked only of encoding, decoding and learning.
  if (!have_config || config.empty()) return UsageError(err, "falta --config ARQ.");
  if (have_known) {
    // The known bytes stand in for the ROM, which leaves the EPROM as the only file.
    if (files.size() != 1 || files[0].empty())
      return UsageError(err, "com --known, é preciso um arquivo: EPROM.");
    return LearnKnown(known, files[0], config, all, out, err);
  }
  if (files.size() != 2 || files[0].empty() || files[1].empty())
    return UsageError(err, direction == 3 ? "são precisos dois arquivos: ROM e EPROM."
                                          : "são precisos dois arquivos: ENTRADA e SAIDA.");
  if (direction == 3) return Learn(files[0], files[1], config, all, closest, out, err);
  return Convert(direction == 1, config, files[0], files[1], err);
}

}  // namespace pinswap
