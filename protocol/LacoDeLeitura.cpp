#include "protocol/LacoDeLeitura.h"

#include "device/ZelqDevice.h"
#include "platform/Caminhos.h"
#include "protocol/ZelqBAL.h"
#include "protocol/ZelqBALClass.h"

#include <exception>

namespace zelq {

namespace {

// Entre tentativas de abrir uma porta que não abre.
constexpr std::chrono::milliseconds EsperaAoFalhar{1000};

std::string MensagemDaExcecao(std::exception_ptr e) {
    try {
        std::rethrow_exception(std::move(e));
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        return "Erro desconhecido na leitura da balança.";
    }
}

} // namespace

void TLacoDeLeitura::TRepasse::Trafego(const TPedacoDeTrafego& pedaco) noexcept {
    // O ouvinte é chamado fora da trava: quem o troca espera a entrega em curso
    // acabar, e a thread da leitura nunca espera quem troca.
    IOuvinteDeTrafego* ouvinte;
    {
        std::lock_guard trava(fTrava);
        ouvinte = fOuvinte;
        if (!ouvinte)
            return;
        fEntregando = true;
    }
    ouvinte->Trafego(pedaco);
    {
        std::lock_guard trava(fTrava);
        fEntregando = false;
    }
    fEntregue.notify_all();
}

void TLacoDeLeitura::TRepasse::Definir(IOuvinteDeTrafego* ouvinte) {
    std::unique_lock trava(fTrava);
    fOuvinte = ouvinte;
    // Ao voltar, o anterior não recebe mais nada: nem a entrega que já começou.
    fEntregue.wait(trava, [this] { return !fEntregando; });
}

IOuvinteDeTrafego* TLacoDeLeitura::TRepasse::Atual() const {
    std::lock_guard trava(fTrava);
    return fOuvinte;
}

TLacoDeLeitura::TLacoDeLeitura(TAoLer aoLer) : fAoLer(std::move(aoLer)) {
    // A promessa vai com a thread: ela a cumpre e segue, sem tocar nada daqui.
    std::promise<void> pronto;
    auto feito = pronto.get_future();
    fThread = std::thread([this, pronto = std::move(pronto)]() mutable {
        TZelqBAL bal(nullptr);
        bal.Device()->Serial().DefinirInterrupcao(&fInterromper);
        bal.Device()->Serial().DefinirOuvinte(&fRepasse);
        AtualizarEstado(bal);
        pronto.set_value();
        Rodar(bal);
        // O componente sai aqui, na thread dona: a porta fecha antes do repasse.
        bal.Device()->Serial().DefinirOuvinte(nullptr);
    });
    feito.wait();
}

TLacoDeLeitura::~TLacoDeLeitura() {
    Parar();
}

void TLacoDeLeitura::DefinirIntervalo(std::chrono::milliseconds intervalo) {
    std::lock_guard trava(fTrava);
    fIntervalo = intervalo;
    fMudou.notify_all();
}

void TLacoDeLeitura::DefinirPrazo(int ms) {
    std::lock_guard trava(fTrava);
    fPrazo = ms;
}

int TLacoDeLeitura::Prazo() const {
    std::lock_guard trava(fTrava);
    return fPrazo;
}

void TLacoDeLeitura::Executar(TComando comando) {
    std::future<void> feito;
    {
        std::lock_guard trava(fTrava);
        if (fParar)
            return;
        fComandos.emplace_back(std::move(comando), std::promise<void>());
        feito = fComandos.back().second.get_future();
        // Sob a trava: o laço rearma sob ela, e um disparo nunca sobra para a
        // leitura seguinte.
        fInterromper.Disparar();
        fMudou.notify_all();
    }
    feito.get();
}

void TLacoDeLeitura::Configurar(const TConfiguracaoDaBalanca& cfg) {
    Executar([this, cfg](TZelqBAL& bal) {
        try {
            AplicarConfiguracao(cfg, bal);
        } catch (...) {
            AtualizarEstado(bal);
            throw;
        }
        AtualizarEstado(bal);
    });
}

void TLacoDeLeitura::Ativar(const TModoDeLeitura& modo) {
    Executar([this, modo](TZelqBAL& bal) {
        const bool jaAtivo = fAtivo;
        fModo = modo;
        {
            std::lock_guard trava(fTrava);
            fFeitasNaAtivacao = fNumero;
        }
        if (!jaAtivo) {
            bal.SetOnLePeso({});
            try {
                bal.Ativar();
            } catch (...) {
                if (!modo.insistir) {
                    AtualizarEstado(bal);
                    throw;
                }
            }
            fAtivo = true;
        }
        AtualizarEstado(bal);
    });
}

void TLacoDeLeitura::Desativar() {
    Executar([this](TZelqBAL& bal) {
        fAtivo = false;
        bal.Desativar();
        AtualizarEstado(bal);
    });
}

void TLacoDeLeitura::PedirParada() {
    std::lock_guard trava(fTrava);
    fParar = true;
    fInterromper.Disparar();
    fMudou.notify_all();
}

void TLacoDeLeitura::Parar() {
    PedirParada();
    if (fThread.joinable())
        fThread.join();
}

bool TLacoDeLeitura::Abandonada() const {
    std::lock_guard trava(fTrava);
    return fParar || !fComandos.empty();
}

void TLacoDeLeitura::Rodar(TZelqBAL& bal) {
    std::unique_lock trava(fTrava);
    auto proxima = std::chrono::steady_clock::now();
    for (;;) {
        // Os comandos antes de tudo; rearmar sob a trava garante que o disparo de
        // cada um já foi visto.
        while (!fComandos.empty() && !fParar) {
            auto [comando, feito] = std::move(fComandos.front());
            fComandos.pop_front();
            fInterromper.Rearmar();
            trava.unlock();
            try {
                comando(bal);
                feito.set_value();
            } catch (...) {
                feito.set_exception(std::current_exception());
            }
            trava.lock();
            proxima = std::chrono::steady_clock::now();
        }
        if (fParar)
            break;
        const bool lendo =
            fAtivo && (!fModo.leituras || fNumero - fFeitasNaAtivacao < *fModo.leituras);
        if (!lendo) {
            fMudou.wait(trava, [this] { return fParar || !fComandos.empty(); });
            continue;
        }
        if (std::chrono::steady_clock::now() < proxima) {
            fMudou.wait_until(trava, proxima, [this] { return fParar || !fComandos.empty(); });
            continue;
        }
        trava.unlock();
        const auto comeco = std::chrono::steady_clock::now();
        const auto espera = UmaVez(bal);
        trava.lock();
        proxima = comeco + espera;
    }
    // Os pedidos que chegaram depois da parada não esperam para sempre.
    for (auto& [comando, feito] : fComandos)
        feito.set_value();
    fComandos.clear();
    trava.unlock();
    fInterromper.Rearmar();
    fAtivo = false;
    try {
        bal.Desativar();
    } catch (...) {
        // Fechar a porta na parada não tem a quem avisar.
    }
}

std::chrono::milliseconds TLacoDeLeitura::UmaVez(TZelqBAL& bal) {
    if (!bal.Ativo()) {
        // Só com insistir: a porta que não abriu é tentada de novo.
        try {
            bal.Ativar();
        } catch (...) {
            if (!Abandonada())
                Publicar(bal, PesoFalha, "", MensagemDaExcecao(std::current_exception()), false);
            return EsperaAoFalhar;
        }
    }
    if (fModo.ouvir) {
        bool leu = false;
        double lido = 0;
        std::string resposta;
        bal.SetOnLePeso([&](double peso, const std::string& r) {
            leu = true;
            lido = peso;
            resposta = r;
        });
        std::string erro;
        try {
            bal.Ouvir();
        } catch (...) {
            erro = MensagemDaExcecao(std::current_exception());
        }
        bal.SetOnLePeso({});
        if (Abandonada())
            return {};
        if (!erro.empty())
            Publicar(bal, PesoFalha, "", erro, true);
        else if (leu)
            Publicar(bal, lido, std::move(resposta), bal.FalhaDaPorta(), false);
        return std::chrono::milliseconds(bal.Intervalo());
    }
    try {
        bal.LePeso(Prazo());
    } catch (...) {
        if (Abandonada())
            return {};
        const std::string erro = MensagemDaExcecao(std::current_exception());
        if (fModo.insistir) {
            // A porta caiu de um jeito que a reabertura do componente não cobre:
            // fecha, e a próxima tentativa abre de novo.
            try {
                bal.FecharAposQueda();
            } catch (...) {
            }
            Publicar(bal, PesoFalha, "", erro, true);
            return EsperaAoFalhar;
        }
        Publicar(bal, PesoFalha, "", erro, true);
        return Intervalo();
    }
    if (Abandonada())
        return {};
    Publicar(bal, bal.UltimoPesoLido(), bal.UltimaResposta(), bal.FalhaDaPorta(), false);
    return Intervalo();
}

std::chrono::milliseconds TLacoDeLeitura::Intervalo() const {
    std::lock_guard trava(fTrava);
    return fIntervalo;
}

void TLacoDeLeitura::Publicar(TZelqBAL& bal, double lido, std::string resposta, std::string falha,
                              bool erro) {
    const IPortaSerial& serial = bal.Device()->Serial();
    const bool aberta = serial.InstanceActive();
    TLeitura l =
        LeituraDe(lido, std::move(resposta), bal.ModeloStr(),
                  aberta ? serial.Dispositivo() : CaminhoReal(CaminhoDaPorta(bal.Porta())));
    l.falha = std::move(falha);
    l.erro = erro;
    l.porta = bal.Porta();
    l.portaBoa = bal.Ativo() && aberta && bal.FalhaDaPorta().empty() && l.falha.empty();
    l.quando = std::chrono::system_clock::now();
    l.quandoMonotonico = std::chrono::steady_clock::now();
    AtualizarEstado(bal);
    l.numero = fNumero + 1; // só esta thread muda o número
    // Montada fora da trava e nunca mais mudada: sob ela só troca o ponteiro.
    auto nova = std::make_shared<const TLeitura>(std::move(l));
    const TLeituraCompartilhada publicada = nova;
    {
        std::lock_guard trava(fTrava);
        fNumero = publicada->numero;
        fUltima.swap(nova);
        fMudou.notify_all();
    }
    nova.reset(); // a anterior sai aqui, fora da trava
    if (fAoLer)
        fAoLer(*publicada);
}

void TLacoDeLeitura::AtualizarEstado(TZelqBAL& bal) {
    const TZelqDevice& dev = *bal.Device();
    TEstadoDoLaco e;
    e.ativo = fAtivo;
    e.descricao = DescricaoDaBalanca(bal);
    e.modelo = bal.ModeloStr();
    e.porta = dev.Porta();
    e.linha = dev.Linha();
    e.dispositivo = dev.Serial().Dispositivo();
    std::lock_guard trava(fTrava);
    fEstado = std::move(e);
}

TLeitura TLacoDeLeitura::Ultima() const {
    TLeituraCompartilhada ultima;
    {
        std::lock_guard trava(fTrava);
        ultima = fUltima;
    }
    return ultima ? *ultima : TLeitura{};
}

std::optional<TLeitura> TLacoDeLeitura::EsperarLeitura(uint64_t depoisDe,
                                                       std::chrono::milliseconds prazo) const {
    std::unique_lock trava(fTrava);
    if (!fMudou.wait_for(trava, prazo, [&] { return fParar || fNumero > depoisDe; }) ||
        fNumero <= depoisDe)
        return std::nullopt;
    const TLeituraCompartilhada ultima = fUltima;
    trava.unlock();
    return *ultima;
}

TEstadoDoLaco TLacoDeLeitura::Estado() const {
    std::lock_guard trava(fTrava);
    return fEstado;
}

TFatosDaCaptura TLacoDeLeitura::FatosDaCaptura() const {
    const TEstadoDoLaco e = Estado();
    return {e.porta, CaminhoReal(CaminhoDaPorta(e.porta)), e.modelo, e.linha.Texto(),
            std::chrono::system_clock::now()};
}

void TLacoDeLeitura::DefinirOuvinte(IOuvinteDeTrafego* ouvinte) {
    fRepasse.Definir(ouvinte);
}

} // namespace zelq
