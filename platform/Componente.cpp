/*
 * Ties each component to its owner through the owner's list, so destroying an owner also deletes
 * its remaining children.
 */
#include "platform/Componente.h"

#include <algorithm>

namespace zelq {

TComponent::TComponent(TComponent* AOwner) : fOwner(AOwner) {
    if (fOwner)
        fOwner->fComponents.push_back(this);
}

TComponent::~TComponent() {
    DestroyComponents();
    if (fOwner) {
        auto& lista = fOwner->fComponents;
        lista.erase(std::remove(lista.begin(), lista.end(), this), lista.end());
    }
}

void TComponent::DestroyComponents() {
    // back() is read again on each pass because each deletion shortens the list.
    while (!fComponents.empty()) {
        TComponent* c = fComponents.back();
        // O destrutor do filho o retira da lista.
        delete c;
    }
}

} // namespace zelq
