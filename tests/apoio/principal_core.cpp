/*
 * Runs the registered tests without a GUI; the locale call follows QCoreApplication, whose
 * constructor may change the locale.
 */
#include "comum/arquivos.h"
#include "comum/numeros.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    arquedoc::fixar_locale_numerico();
    const int r = RUN_ALL_TESTS();
    arquedoc::limpar_temporarios();
    return r;
}
