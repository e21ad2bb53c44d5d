// Ambiente isolado para um teste: pasta temporária como $XDG_CONFIG_HOME (onde
// mora ZELQ.INI), separador decimal escolhido e gravador de caixas.
#pragma once

#include "platform/Mensagens.h"

#include <functional>
#include <string>

namespace zelq::teste {

class TPastaTemporaria {
public:
    TPastaTemporaria();
    ~TPastaTemporaria();
    const std::string& Caminho() const { return fCaminho; }

private:
    std::string fCaminho;
};

class TAmbiente {
public:
    explicit TAmbiente(char separador = ',');
    ~TAmbiente();
    std::string ArquivoIni() const; // caminho completo de ZELQ.INI
    std::string LerIni() const;     // conteúdo, ou vazio
    void GravarIni(const std::string& conteudo) const;
    // Aponta COMn (o link <config>/zelq/comN) para o dispositivo, trocando o anterior.
    void LigarCom(int n, const std::string& dispositivo) const;
    const std::string& Pasta() const { return fPasta.Caminho(); }

    TGravadorMensagens Caixas;

private:
    TPastaTemporaria fPasta;
    std::string fXdgAnterior;
    bool fTinhaXdg;
    char fSeparadorAnterior;
};

// Uma variável de ambiente trocada enquanto o objeto vive.
class TVariavelDeAmbiente {
public:
    TVariavelDeAmbiente(const char* nome, const std::string& valor);
    ~TVariavelDeAmbiente();
    TVariavelDeAmbiente(const TVariavelDeAmbiente&) = delete;
    TVariavelDeAmbiente& operator=(const TVariavelDeAmbiente&) = delete;

private:
    std::string fNome, fAnterior;
    bool fTinha;
};

// Processa eventos até a condição valer ou o prazo (generoso) passar.
bool EsperarAte(const std::function<bool()>& condicao, int prazoMs = 5000);

// Processa eventos até um temporizador de referência de intervaloMs disparar n
// vezes: o laço de eventos rodou de fato esse tempo (numa máquina ocupada, mais),
// e quem devia ter disparado nesse meio teve a chance. Para conferir que nada
// aconteceu sem depender de um tempo fixo.
void EsperarTiques(int n, int intervaloMs);

// Mensagem do erro que f lança, ou vazio quando não lança.
std::string MensagemDoErro(const std::function<void()>& f);

std::string LerArquivo(const std::string& caminho);
void GravarArquivo(const std::string& caminho, const std::string& conteudo);

} // namespace zelq::teste
