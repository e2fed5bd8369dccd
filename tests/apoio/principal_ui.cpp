/*
 * Runs the registered tests under QApplication, once the screens are registered.
 */
#include "comum/arquivos.h"
#include "comum/numeros.h"
#include "janela.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Must precede QApplication, which picks its platform plugin on construction; a preset value
    // wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    arquedoc::fixar_locale_numerico();
    arquedoc::registrar_telas();
    const int r = RUN_ALL_TESTS();
    arquedoc::limpar_temporarios();
    return r;
}
