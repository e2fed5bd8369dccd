#pragma once
// Small operations on the pages of one PDF, and renaming many files by a pattern.
#include "comum/progresso.h"

#include <QString>
#include <QStringList>

namespace arquedoc {

struct ResultadoExtracao {
    QString arquivo;
    int paginas = 0;         // pages written
    int total_original = 0;  // pages of the input
};
ResultadoExtracao extrair_paginas(const QString& entrada, const QString& saida, const QString& intervalo,
                                  bool remover = false, const Progresso& progresso = {});

struct ResultadoDivisao {
    QStringList arquivos;
    int partes = 0;
    int total_paginas = 0;
};
// Parts "<name> - parte 01.pdf"... in pasta_saida; parts of an earlier, longer run of
// the same document that this run did not rewrite are removed.
ResultadoDivisao dividir_por_quantidade(const QString& entrada, const QString& pasta_saida, int paginas_por_arquivo,
                                        const Progresso& progresso = {});

struct ResultadoGiro {
    QString arquivo;
    int giradas = 0;
    int total = 0;
};
// graus 90, -90 or 180 (clockwise positive); every page when intervalo is empty.
ResultadoGiro girar_paginas(const QString& entrada, const QString& saida, int graus = 90, const QString& intervalo = {},
                            const Progresso& progresso = {});

struct ResultadoReordenacao {
    QString arquivo;
    int paginas = 0;
    int nao_citadas = 0;  // appended in document order
};
ResultadoReordenacao reordenar_paginas(const QString& entrada, const QString& saida, const QString& nova_ordem,
                                       const Progresso& progresso = {});

struct ResultadoImagens {
    QStringList arquivos;
    int paginas = 0;
    QString pasta;
};
// "<name> - pag 001.png"...; pictures of pages an earlier run of the same document
// wrote and this one did not are removed.
ResultadoImagens exportar_imagens(const QString& entrada, const QString& pasta_saida, int dpi = 150,
                                  const QString& formato = QStringLiteral("PNG"), const QString& intervalo = {},
                                  const Progresso& progresso = {});

struct ResultadoRenomeacao {
    QStringList arquivos;  // new paths, in order
    QStringList falhas;    // "<old name>: <message>"
    int total = 0;
    QString pasta;
};
// Never overwrites: a taken name gets " (2)", " (3)"... before its extension.
ResultadoRenomeacao renomear_em_lote(const QStringList& arquivos, const QString& padrao = QStringLiteral("{n} - {nome}"),
                                     int inicial = 1, const QString& pasta_saida = {}, bool copiar = true,
                                     const Progresso& progresso = {});
// The new name of one file (without folder) by the pattern.
QString nome_renomeado(const QString& arquivo, const QString& padrao, int numero, const QString& data);

}  // namespace arquedoc
