// Um servidor de páginas mínimo para os testes no navegador: serve páginas fixas,
// guarda o que elas relatam (GET /relato?t=...) e os cabeçalhos de cada pedido a
// /eco (o que o navegador manda de fato).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelq::teste {

class TServidorDePaginas {
public:
    // Escuta em 127.0.0.1, numa porta livre.
    TServidorDePaginas();
    ~TServidorDePaginas();
    TServidorDePaginas(const TServidorDePaginas&) = delete;
    TServidorDePaginas& operator=(const TServidorDePaginas&) = delete;

    uint16_t Porta() const { return fPorta; }
    void Pagina(const std::string& caminho, std::string html);
    std::vector<std::string> Relatos() const;
    std::vector<std::string> Ecos() const;

private:
    void Escutar();
    void Atender(int fd);

    int fEscuta = -1;
    uint16_t fPorta = 0;
    std::atomic<bool> fParar{false};
    mutable std::mutex fTrava;
    std::map<std::string, std::string> fPaginas;
    std::vector<std::string> fRelatos, fEcos;
    std::vector<std::thread> fConexoes; // só a thread da escuta mexe
    std::thread fEscutador;
};

} // namespace zelq::teste
