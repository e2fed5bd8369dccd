// libxlsxwriter 1.1.4 compresses every part of a workbook at zlib's default level and
// offers no setting for it; on a sheet of a million cells that is most of the time
// spent saving. Its zip layer (the system's minizip) is reached through the dynamic
// linker, so this definition takes its place and asks for the fastest level, which
// keeps the format and costs a little size. Everything else is passed on unchanged.
#include <dlfcn.h>

namespace {
using Abrir = int (*)(void*, const char*, const void*, const void*, unsigned, const void*, unsigned, const char*, int,
                      int, int, int, int, int, const char*, unsigned long, unsigned long, unsigned long, int);
}

extern "C" int zipOpenNewFileInZip4_64(void* arquivo, const char* nome, const void* info, const void* extra_local,
                                       unsigned tam_extra_local, const void* extra_global, unsigned tam_extra_global,
                                       const char* comentario, int metodo, int nivel, int bruto, int bits_janela,
                                       int nivel_memoria, int estrategia, const char* senha, unsigned long crc,
                                       unsigned long versao, unsigned long flags, int zip64) {
    static const Abrir original = reinterpret_cast<Abrir>(dlsym(RTLD_NEXT, "zipOpenNewFileInZip4_64"));
    if (!original) return -104;  // ZIP_INTERNALERROR
    constexpr int Z_DEFLATED = 8;
    if (metodo == Z_DEFLATED && !bruto) nivel = 1;
    return original(arquivo, nome, info, extra_local, tam_extra_local, extra_global, tam_extra_global, comentario,
                    metodo, nivel, bruto, bits_janela, nivel_memoria, estrategia, senha, crc, versao, flags, zip64);
}

namespace arquedoc {
// Referenced by the writer so that the linker keeps this file.
void compressao_rapida_de_planilhas() {}
}  // namespace arquedoc
