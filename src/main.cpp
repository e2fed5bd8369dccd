// The program's front door. `--version` answers at once; a command loads the tools'
// module, and only the main window loads the screens' module on top of it, so the
// command line never maps the widget libraries and `--version` maps nothing at all.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string pasta_do_programa() {
    char caminho[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", caminho, sizeof caminho - 1);
    if (n <= 0) return ".";
    std::string s(caminho, size_t(n));
    const auto barra = s.rfind('/');
    return barra == std::string::npos ? std::string(".") : s.substr(0, barra);
}

// Beside the executable in the build folder, under lib/arquedoc once installed.
void* abrir_modulo(const char* nome) {
    const std::string pasta = pasta_do_programa();
    std::string erro;
    for (const std::string& lugar : {pasta + "/" + nome, pasta + "/../lib/arquedoc/" + nome}) {
        if (access(lugar.c_str(), R_OK) != 0) continue;
        // Global, so the screens' module binds to the tools' one copy of every shared piece;
        // lazy, so that a command does not look up the functions of libraries it never calls.
        if (void* m = dlopen(lugar.c_str(), RTLD_LAZY | RTLD_GLOBAL)) return m;
        erro = dlerror();
    }
    std::fprintf(stderr, "Não foi possível carregar o módulo %s do programa%s%s. Reinstale o ARQUEDOC.\n", nome,
                 erro.empty() ? "" : ": ", erro.c_str());
    return nullptr;
}

template <class F>
F funcao(void* modulo, const char* nome) {
    void* f = dlsym(modulo, nome);
    if (!f) std::fprintf(stderr, "Módulo do programa incompleto (%s). Reinstale o ARQUEDOC.\n", nome);
    return reinterpret_cast<F>(f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-v") == 0)) {
        std::puts(ARQUEDOC_VERSAO);
        return 0;
    }
    void* ferramentas = abrir_modulo("libarquedoc_linha.so");
    if (!ferramentas) return 1;
    using Entrada = int (*)(int, char**);
    const auto eh_comando = funcao<Entrada>(ferramentas, "arquedoc_eh_comando");
    const auto comando = funcao<Entrada>(ferramentas, "arquedoc_comando");
    if (!eh_comando || !comando) return 1;
    if (eh_comando(argc, argv)) return comando(argc, argv);

    void* telas = abrir_modulo("libarquedoc_janela.so");
    if (!telas) return 1;
    const auto janela = funcao<Entrada>(telas, "arquedoc_janela");
    return janela ? janela(argc, argv) : 1;
}
