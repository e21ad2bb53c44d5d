/*
 * Loads prepared replies for the simulator, from a script or from a recorded capture. Both kinds
 * of file pass through the same size and type checks before being parsed. Script lines are split
 * and unescaped one by one, while capture entries are grouped under the request that precedes
 * them. An empty path gives an empty list in both cases.
 */
#include "tools/sim/Roteiro.h"

#include "platform/Erros.h"
#include "platform/FormatoDeTrafego.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace zelq::sim {

namespace fs = std::filesystem;

std::string Desescapar(const std::string& linha) {
    std::string s;
    for (size_t i = 0; i < linha.size(); ++i) {
        // A backslash that ends the line has nothing to escape and is kept.
        if (linha[i] != '\\' || i + 1 >= linha.size()) {
            s += linha[i];
            continue;
        }
        const char c = linha[++i];
        if (c == 'r')
            s += '\r';
        else if (c == 'n')
            s += '\n';
        else if (c == 't')
            s += '\t';
        else if (c == 'x' && i + 2 < linha.size()) {
            // Both characters must be consumed: \x41 gives A, while \x4G stops after the 4, so \x
            // is kept and 4G follows as plain text.
            int v = 0;
            auto r = std::from_chars(linha.data() + i + 1, linha.data() + i + 3, v, 16);
            if (r.ptr == linha.data() + i + 3) {
                s += static_cast<char>(v);
                i += 2;
            } else {
                s += "\\x";
            }
        } else {
            s += c;
        }
    }
    return s;
}

constexpr std::uintmax_t MaximoDoArquivo = 1024 * 1024;

std::string LerArquivoPequeno(const std::string& caminho, const std::string& oQue) {
    std::error_code ec;
    const auto estado = fs::status(caminho, ec);
    if (ec || !fs::exists(estado))
        throw std::runtime_error("não foi possível ler " + oQue + " " + caminho + ": " +
                                 (ec ? ec.message() : "o arquivo não existe"));
    // Checked before opening, because merely opening a FIFO can block until a writer appears.
    if (!fs::is_regular_file(estado))
        throw std::runtime_error(oQue + " " + caminho + " não é um arquivo comum");
    if (fs::file_size(caminho, ec) > MaximoDoArquivo)
        throw std::runtime_error(oQue + " " + caminho + " passa de 1 MiB");
    std::ifstream arquivo(caminho, std::ios::binary);
    if (!arquivo)
        throw std::runtime_error("não foi possível ler " + oQue + " " + caminho);
    // O limite vale também para um arquivo que cresce enquanto é lido.
    std::string conteudo(MaximoDoArquivo + 1, '\0');
    // One byte of room beyond the limit reveals an overrun: 1048576 bytes pass, 1048577 are
    // refused.
    arquivo.read(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
    conteudo.resize(static_cast<size_t>(arquivo.gcount()));
    if (conteudo.size() > MaximoDoArquivo)
        throw std::runtime_error(oQue + " " + caminho + " passa de 1 MiB");
    return conteudo;
}

std::vector<std::string> LerRoteiro(const std::string& caminho) {
    std::vector<std::string> roteiro;
    if (caminho.empty())
        return roteiro;
    const std::string conteudo = LerArquivoPequeno(caminho, "o roteiro");
    size_t inicio = 0;
    // A blank line counts as an entry but a final newline adds none: "a\n\nb\n" gives a, an empty
    // string and b.
    while (inicio < conteudo.size()) {
        size_t fim = conteudo.find('\n', inicio);
        if (fim == std::string::npos)
            fim = conteudo.size();
        roteiro.push_back(Desescapar(conteudo.substr(inicio, fim - inicio)));
        inicio = fim + 1;
    }
    return roteiro;
}

std::vector<TRespostaGravada> RespostasDaCaptura(const std::string& texto) {
    std::vector<TRespostaGravada> respostas;
    int64_t pedidoEm = 0;
    for (const TLinhaDeTrafego& l : LerTrafego(texto)) {
        // Sent at 100 ms and received at 130 and 145 gives one reply with delays 30 and 45. Bytes
        // received before the first request are dropped, and a request without an answer keeps an
        // empty reply, so positions still match requests.
        if (l.sentido == TSentido::Envio) {
            respostas.emplace_back();
            pedidoEm = l.ms;
        } else if (l.sentido == TSentido::Recepcao && !respostas.empty()) {
            respostas.back().push_back({l.ms - pedidoEm, l.dados});
        }
    }
    return respostas;
}

std::vector<TRespostaGravada> LerReproducao(const std::string& caminho) {
    if (caminho.empty())
        return {};
    std::vector<TRespostaGravada> respostas;
    // Only the parser's error is reworded here; the runtime_error of LerArquivoPequeno already
    // names the file and passes through.
    try {
        respostas = RespostasDaCaptura(LerArquivoPequeno(caminho, "a captura"));
    } catch (const EZelqErro& e) {
        throw std::runtime_error("a captura " + caminho + " não é \"zelq-trafego 1\": " + e.what());
    }
    if (respostas.empty())
        throw std::runtime_error("a captura " + caminho + " não tem nenhum pedido (linha \">\")");
    return respostas;
}

} // namespace zelq::sim
