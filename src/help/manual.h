#pragma once
// The plain manual (from the help content) and the layout of the illustrated one.
#include "comum/progresso.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace arquedoc {

// Writes the plain manual to `destino` and returns it.
QString gerar_manual(const QString& destino, const Progresso& progresso = {});

// A photographed screen ready for the page: JPEG bytes and the picture's size.
struct TelaFotografada {
    QString titulo;
    QString legenda;
    QByteArray jpeg;
    int largura = 0, altura = 0;  // pixels
};

// The illustrated manual's cover and one page per picture.
void montar_manual_ilustrado(const QString& destino, const QList<TelaFotografada>& telas);

}  // namespace arquedoc
