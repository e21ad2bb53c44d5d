// Um descritor do POSIX com dono: fecha sozinho em todo caminho de saída, e só
// muda de dono por movimento.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace zelq {

class TDescritor {
public:
    TDescritor() = default;
    explicit TDescritor(int fd) : fFd(fd) {}
    ~TDescritor() {
        if (fFd >= 0)
            ::close(fFd);
    }
    TDescritor(TDescritor&& outro) noexcept : fFd(std::exchange(outro.fFd, -1)) {}
    TDescritor& operator=(TDescritor&& outro) noexcept {
        if (this != &outro) {
            TDescritor velho(std::exchange(fFd, std::exchange(outro.fFd, -1)));
        }
        return *this;
    }

    int Fd() const { return fFd; }
    bool Aberto() const { return fFd >= 0; }
    // Passa o descritor a quem chama, que o fecha.
    int Soltar() { return std::exchange(fFd, -1); }
    // Fecha já: 0, ou o errno do close (o EINTR do Linux já fechou).
    int Fechar() {
        const int fd = Soltar();
        if (fd < 0 || ::close(fd) == 0 || errno == EINTR)
            return 0;
        return errno;
    }

private:
    int fFd = -1;
};

} // namespace zelq
