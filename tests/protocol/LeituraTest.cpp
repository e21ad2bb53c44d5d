// A leitura como valor do motor, sem porta.
#include "protocol/Leitura.h"

#include <gtest/gtest.h>

using namespace zelq;

// A leitura como valor: o estado, o texto e o peso pelos códigos exatos (0 ou
// mais é estável; -1 oscilando; -9 falha; -10 sobrecarga; -2 e qualquer outro
// negativo, peso negativo), os mesmos na janela, no zelq-ler e no servidor.
TEST(Leitura, CodigosViramEstados) {
    struct Caso {
        double leitura;
        TStatusBalanca estado;
        const char* texto;
        double peso;
    } casos[] = {
        {0.35, TStatusBalanca::sbEstavel, "Peso Estável.", 0.35},
        {0, TStatusBalanca::sbEstavel, "Peso Estável.", 0},
        {2, TStatusBalanca::sbEstavel, "Peso Estável.", 2},
        {-1, TStatusBalanca::sbOscilando, "Peso Oscilando.", 0},
        {-2, TStatusBalanca::sbExtra1, "Peso negativo.", 0},
        {-10, TStatusBalanca::sbSobrecarga, "Sobrecarga de Peso ou Alivio de Plataforma.", 0},
        {-9, TStatusBalanca::sbFalha, "Falha ao tentar comunicar-se com a balança.", 0},
        // Só os códigos exatos são códigos; o resto é um peso negativo lido como número.
        {-1.5, TStatusBalanca::sbExtra1, "Peso negativo.", 0},
        {-10.5, TStatusBalanca::sbExtra1, "Peso negativo.", 0},
        {-9.25, TStatusBalanca::sbExtra1, "Peso negativo.", 0},
        {-0.5, TStatusBalanca::sbExtra1, "Peso negativo.", 0},
        {-3, TStatusBalanca::sbExtra1, "Peso negativo.", 0},
    };
    for (const auto& c : casos) {
        const TLeitura l = LeituraDe(c.leitura, "", "Toledo");
        EXPECT_EQ(l.estado, c.estado) << c.leitura;
        EXPECT_EQ(l.status, c.texto) << c.leitura;
        EXPECT_EQ(l.peso, c.peso) << c.leitura;
    }
}
