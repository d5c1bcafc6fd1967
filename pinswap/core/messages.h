// The user-facing texts of pinswap (Portuguese, UTF-8 in the source).
// Message boxes show them with the title kErrorTitle and the critical icon;
// the command line writes them to standard error.
#pragma once

namespace pinswap {

inline constexpr const char* kWindowTitle = "Codificador/Decodificador de ROM para EPROM";
inline constexpr const char* kErrorTitle = "Erro";
inline constexpr const char* kAboutTitle = "Sobre";

inline constexpr const char* kMsgInvalidFile = "Arquivo inválido.";
inline constexpr const char* kMsgSizeNotKb = "Tamanho do arquivo não é múltiplo de 1 kB.";
inline constexpr const char* kMsgReadError = "Erro de leitura.";
inline constexpr const char* kMsgBlockTooLarge = "Bloco maior que a ROM.";
inline constexpr const char* kMsgSizeNotBlocks = "Tamanho da ROM não é multiplo do bloco.";
inline constexpr const char* kMsgOddBlocks = "Número de blocos da ROM não é multiplo de 2.";
inline constexpr const char* kMsgWriteError = "Erro na gravação.";
inline constexpr const char* kMsgNotConfig = "Arquivo não é de configuração.";

// Refusals of wirings that would give undefined bytes or reach outside the image.
inline constexpr const char* kMsgDataLinesShared =
    "Duas vias de dados do BUS estão ligadas à mesma via da EPROM.";
inline constexpr const char* kMsgAddressLinesShared =
    "Duas vias de endereço do BUS estão ligadas à mesma via da EPROM.";
inline constexpr const char* kMsgAddressOutside =
    "A ligação das vias de endereço leva endereços para fora da imagem.";

// Learning the wiring from a ROM image and its EPROM image.
inline constexpr const char* kMsgLearnSizesDiffer =
    "A ROM e a EPROM têm tamanhos diferentes.";
inline constexpr const char* kMsgLearnSizeNotPower =
    "O tamanho das imagens não é uma potência de 2 entre 1 kB e 16384 kB.";
inline constexpr const char* kMsgLearnNoWiring =
    "Nenhuma ligação das vias transforma esta ROM nesta EPROM.";
inline constexpr const char* kMsgLearnTooManyChoices =
    "Há ligações possíveis demais; a busca parou sem achar uma que transforme esta ROM nesta EPROM.";
inline constexpr const char* kMsgLearnImagesSwapped =
    "Aviso: a EPROM tem o cabeçalho \"AB\" de um cartucho MSX e a ROM não; talvez as duas "
    "estejam trocadas (primeiro a ROM simples, depois o conteúdo da EPROM).";
inline constexpr const char* kMsgLearnKnownNoWiring =
    "Nenhuma ligação das vias põe estes bytes conhecidos nesta EPROM.";
inline constexpr const char* kMsgLearnConfigIsImage =
    "O arquivo de configuração não pode ser a ROM nem a EPROM.";
// An encoding or decoding whose output would replace its own configuration.
inline constexpr const char* kMsgOutputIsConfig =
    "O arquivo de saída não pode ser o arquivo de configuração.";

// The chores around an image: pad, mirror, byte swap, even/odd split and
// merge, and the test image.
inline constexpr const char* kMsgChipSize =
    "O tamanho da EPROM deve ser um número inteiro de kB entre 1 kB e 16384 kB.";
inline constexpr const char* kMsgImageLargerThanChip = "A imagem é maior que a EPROM.";
inline constexpr const char* kMsgChipNotMultiple =
    "O tamanho da EPROM não é múltiplo do tamanho da imagem.";
inline constexpr const char* kMsgImageEmpty = "A imagem está vazia.";
inline constexpr const char* kMsgOddLength = "A imagem tem um número ímpar de bytes.";
inline constexpr const char* kMsgHalvesDiffer =
    "As imagens dos bytes pares e dos bytes ímpares têm tamanhos diferentes.";
inline constexpr const char* kMsgChoreInputTooLarge =
    "O arquivo é grande demais: passa de 32768 kB.";
inline constexpr const char* kMsgSplitSameFile =
    "Os bytes pares e os bytes ímpares não podem ir para o mesmo arquivo.";
inline constexpr const char* kMsgTestSizeNotPower =
    "O tamanho da imagem de teste não é uma potência de 2 entre 1 kB e 16384 kB.";

}  // namespace pinswap
