// Modelo de componentes: um dono destrói, na destruição, tudo o que possui.
// Um componente, os que ele possui e os seus temporizadores pertencem a uma
// thread só (a que os criou) e só ela os usa.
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
