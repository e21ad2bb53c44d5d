// Modelo de componentes: um dono destrói, na destruição, tudo o que possui.
// Só a thread da interface usa componentes.
#pragma once

#include <string>
#include <vector>

namespace zelq {

class TComponent {
public:
    explicit TComponent(TComponent* AOwner);
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return fOwner; }
    const std::string& Name() const { return fName; }
    void SetName(const std::string& nome) { fName = nome; }
    // Marca de subcomponente (publicado pelo dono); sem efeito no ciclo de vida.
    bool IsSubComponent() const { return fSub; }
    void SetSubComponent(bool sub) { fSub = sub; }

protected:
    // Destrói os componentes possuídos, do mais novo ao mais antigo.
    void DestroyComponents();

private:
    TComponent* fOwner;
    std::string fName;
    bool fSub = false;
    std::vector<TComponent*> fComponents;
};

} // namespace zelq
