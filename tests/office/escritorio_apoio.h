/*
 * Points HOME at the folder of casa_ and stops the office clock at 15/04/2026 09:30 before a test,
 * undoes both afterwards, and lets tests read and plant raw files in the data folder.
 */
#pragma once
// Each office test runs in its own home folder with the office clock fixed.
#include "apoio/apoio.h"
#include "office/base_dados.h"
#include "office/relogio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace teste {

class Escritorio : public ::testing::Test {
protected:
    void SetUp() override {
        home_anterior_ = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(casa_.caminho()));
        arquedoc::fixar_relogio_do_escritorio(QDateTime(QDate(2026, 4, 15), QTime(9, 30)));
    }
    void TearDown() override {
        arquedoc::fixar_relogio_do_escritorio(std::nullopt);
        qputenv("HOME", home_anterior_);
    }
    QString dados(const QString& nome = {}) const {
        const QString p = casa_.caminho(QStringLiteral("Documents/ARQUEDOC/Dados"));
        return nome.isEmpty() ? p : p + QChar('/') + nome;
    }
    // A file that can't be opened gives the same empty array as an empty file.
    static QByteArray conteudo(const QString& caminho) {
        QFile f(caminho);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Writes the bytes unchecked, so a test can plant broken JSON. The folder is created first
    // because nothing may have been saved yet.
    void escrever_base(const QString& nome, const QByteArray& bytes) const {
        QDir().mkpath(dados());
        QFile f(dados(nome + QStringLiteral(".json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QString casa() const { return casa_.caminho(); }
    Pasta casa_;
    QByteArray home_anterior_;
};

}  // namespace teste
