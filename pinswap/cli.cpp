#include "pinswap/cli.h"

#include <string_view>

#include "pinswap/core/config_file.h"
#include "pinswap/core/conversion.h"
#include "pinswap/core/image_file.h"
#include "pinswap/core/messages.h"

#ifndef PINSWAP_VERSION
#define PINSWAP_VERSION "0"
#endif

namespace pinswap {

namespace {

constexpr const char* kUsage =
    "Uso: pinswap --encode|--decode --config LIGACAO.txt ENTRADA SAIDA\n"
    "     pinswap --help | --version\n"
    "Sem opções, pinswap abre a sua janela.\n"
    "\n"
    "  --encode        codifica a ROM simples ENTRADA para a EPROM e grava SAIDA\n"
    "  --decode        decodifica o conteúdo da EPROM ENTRADA e grava a ROM em SAIDA\n"
    "  --config ARQ    arquivo de configuração com a ligação das vias\n"
    "  --help          mostra esta ajuda\n"
    "  --version       mostra a versão\n"
    "\n"
    "Código de saída: 0 quando SAIDA foi gravado, 1 em qualquer erro.\n";

// Everything the run needs from outside comes from the arguments; failures
// go to standard error.
class CommandLineHost : public ConversionHost {
 public:
  CommandLineHost(std::string output, std::ostream& err) : output_(std::move(output)), err_(err) {}
  void ReportProgress(uint64_t, uint64_t) override {}
  void ProcessEvents() override {}
  void CaptureLineMaps(MappingSettings&) override {}  // the maps came from the file
  void ShowError(std::string_view message) override { err_ << message << '\n'; }
  void BeginPass() override {}
  void EndPass() override {}
  std::string AskOutputName(bool) override { return output_; }
  void RedrawViews() override {}

 private:
  std::string output_;
  std::ostream& err_;
};

int UsageError(std::ostream& err, const std::string& what) {
  err << "pinswap: " << what << '\n' << kUsage;
  return 1;
}

}  // namespace

bool WantsCommandLine(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--encode" || a == "--decode" || a == "--config" || a.rfind("--config=", 0) == 0 ||
        a == "--help" || a == "-h" || a == "--version")
      return true;
  }
  return false;
}

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  int direction = 0;  // 1 encode, 2 decode
  std::string config;
  bool have_config = false;
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      out << kUsage;
      return 0;
    }
    if (a == "--version") {
      out << "pinswap " << PINSWAP_VERSION << '\n';
      return 0;
    }
    if (a == "--encode" || a == "--decode") {
      const int d = a == "--encode" ? 1 : 2;
      if (direction != 0 && direction != d)
        return UsageError(err, "--encode e --decode não podem ser usados juntos.");
      direction = d;
    } else if (a == "--config") {
      if (i + 1 >= args.size()) return UsageError(err, "falta o arquivo depois de --config.");
      config = args[++i];
      have_config = true;
    } else if (a.rfind("--config=", 0) == 0) {
      config = a.substr(9);
      have_config = true;
    } else if (a == "--") {
      files.insert(files.end(), args.begin() + static_cast<ptrdiff_t>(i) + 1, args.end());
      break;
    } else if (a.size() > 1 && a[0] == '-') {
      return UsageError(err, "opção desconhecida: " + a);
    } else {
      files.push_back(a);
    }
  }
  if (direction == 0) return UsageError(err, "falta --encode ou --decode.");
  if (!have_config || config.empty()) return UsageError(err, "falta --config ARQ.");
  if (files.size() != 2 || files[0].empty() || files[1].empty())
    return UsageError(err, "são precisos dois arquivos: ENTRADA e SAIDA.");
  const bool encode = direction == 1;

  MappingSettings settings;
  SettingsTarget target(settings);
  const ConfigReadResult c = ReadConfigFile(config, target);
  if (c != ConfigReadResult::Ok) {
    err << ConfigReadMessage(c) << '\n';
    return 1;
  }

  uint64_t length = 0;
  if (!ExamineFile(files[0], length)) {
    err << kMsgInvalidFile << '\n';
    return 1;
  }
  if (const std::string refused = ImageLengthMessage(length); !refused.empty()) {
    err << refused << '\n';
    return 1;
  }
  std::vector<uint8_t> rom, eprom;
  const ImageReadResult r = ReadImageFile(files[0], encode ? rom : eprom);
  if (r != ImageReadResult::Ok) {
    err << ImageReadMessage(r) << '\n';
    return 1;
  }

  CommandLineHost host(files[1], err);
  const ConversionOutcome outcome = RunConversion(encode, settings, rom, eprom, host);
  return outcome == ConversionOutcome::Saved ? 0 : 1;
}

}  // namespace pinswap
