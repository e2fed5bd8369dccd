// The PDF toolbox: the tools built (filing, certificate) and those still to come.
#include "ferramentas.h"

namespace arquedoc {

Ferramenta ferramenta_certidao();
std::vector<Ferramenta> ferramentas_protocolo();

std::vector<Ferramenta> ferramentas_pdf() {
    std::vector<Ferramenta> v = ferramentas_protocolo();
    v.push_back(ferramenta_certidao());
    v.push_back(ainda_nao_disponivel(
        {.chave = "juntar", .titulo = "Juntar PDFs num só documento",
         .subtitulo = "Une na ordem escolhida, com índice de folhas e marcadores",
         .etiqueta = "JUNTAR", .origem = "Arquivos a reunir (na ordem desejada)",
         .tipos = {{"PDF", "*.pdf"}}, .sufixo = "reunidos", .saida = ".pdf", .varios = true},
        {"juntar", "Juntar PDFs", "Documento único com índice e marcadores"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "numerar", .titulo = "Numerar folhas",
         .subtitulo = "Carimba a numeração em todas as páginas", .etiqueta = "NUMERAR",
         .origem = "Arquivo a numerar (PDF)", .tipos = {{"PDF", "*.pdf"}}, .sufixo = "numerado",
         .saida = ".pdf"},
        {"numerar", "Numerar folhas", "Carimba fls. 1, fls. 2 em cada página"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "tarjar", .titulo = "Tarjar dados sensíveis",
         .subtitulo = "Cobre os dados e remove o texto de dentro do arquivo", .etiqueta = "TARJAR",
         .origem = "Arquivo a tarjar (PDF)", .tipos = {{"PDF", "*.pdf"}}, .sufixo = "tarjado",
         .saida = ".pdf"},
        {"tarjar", "Tarjar dados", "Oculta CPF, CNPJ, e-mail e telefone"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "tabelas", .titulo = "Extrair tabelas para Excel",
         .subtitulo = "Lê as tabelas do documento e grava numa planilha", .etiqueta = "TABELAS",
         .origem = "Arquivo com tabelas (PDF)", .tipos = {{"PDF", "*.pdf"}}, .sufixo = "tabelas",
         .saida = ".xlsx"},
        {"tabelas", "Tabelas para Excel", "Extrai as tabelas do PDF para planilha"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "comparar", .titulo = "Comparar duas versões",
         .subtitulo = "Aponta o que mudou entre a versão anterior e a nova", .etiqueta = "COMPARAR",
         .origem = "Versão anterior e versão nova (nesta ordem)",
         .tipos = {{"Documentos", "*.pdf *.md *.txt *.docx"}}, .sufixo = "comparacao",
         .saida = ".pdf", .varios = true},
        {"comparar", "Comparar versões", "Aponta o que mudou entre duas versões"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "cronologia", .titulo = "Cronologia de documentos",
         .subtitulo = "Linha do tempo pelas datas dos próprios arquivos", .etiqueta = "CRONOLOGIA",
         .origem = "Documentos a ordenar", .tipos = {{"Todos os arquivos", "*.*"}},
         .sufixo = "cronologia", .saida = ".pdf", .varios = true},
        {"cronologia", "Cronologia", "Linha do tempo pelas datas dos arquivos"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "processo", .titulo = "Montar volume do processo",
         .subtitulo = "Capa, índice das peças, numeração contínua e certidão",
         .etiqueta = "PROCESSO", .origem = "Peças do processo (na ordem desejada)",
         .tipos = {{"Documentos", "*.pdf *.jpg *.jpeg *.png *.tif *.tiff"}}, .sufixo = "volume",
         .saida = ".pdf", .varios = true},
        {"processo", "Montar volume do processo", "Capa, índice, numeração contínua e certidão"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "assinar", .titulo = "Assinar digitalmente",
         .subtitulo = "Certificado A1 (arquivo) ou A3 (token), no padrão PAdES",
         .etiqueta = "ASSINAR", .origem = "Documento a assinar (PDF)", .tipos = {{"PDF", "*.pdf"}},
         .sufixo = "assinado", .saida = ".pdf"},
        {"assinar", "Assinar digitalmente", "Certificado A1 ou A3, no padrão PAdES"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "conferir_assinatura", .titulo = "Conferir assinaturas",
         .subtitulo = "Verifica se o documento foi alterado depois de assinado",
         .etiqueta = "CONFERIR", .origem = "Documento assinado (PDF)", .tipos = {{"PDF", "*.pdf"}},
         .sufixo = "conferencia", .saida = ".pdf", .sem_destino = true},
        {"verificar", "Conferir assinaturas", "Checa se houve alteração após assinar"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "paginas", .titulo = "Extrair ou remover páginas",
         .subtitulo = "Separa as folhas que interessam ou tira as que sobram",
         .etiqueta = "PÁGINAS", .origem = "Documento (PDF)", .tipos = {{"PDF", "*.pdf"}},
         .sufixo = "paginas", .saida = ".pdf"},
        {"paginas", "Extrair ou remover páginas", "Separa as folhas que interessam"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "dividir", .titulo = "Dividir em vários arquivos",
         .subtitulo = "Quebra o documento em partes de tamanho fixo", .etiqueta = "DIVIDIR",
         .origem = "Documento (PDF)", .tipos = {{"PDF", "*.pdf"}}, .sufixo = "partes",
         .saida = ".pdf", .sem_destino = true},
        {"dividir", "Dividir em partes", "Quebra o documento em arquivos menores"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "girar", .titulo = "Girar páginas",
         .subtitulo = "Corrige folha deitada ou de cabeça para baixo", .etiqueta = "GIRAR",
         .origem = "Documento (PDF)", .tipos = {{"PDF", "*.pdf"}}, .sufixo = "girado",
         .saida = ".pdf"},
        {"girar", "Girar páginas", "Corrige folha deitada ou invertida"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "reordenar", .titulo = "Reordenar páginas",
         .subtitulo = "Coloca as folhas na sequência que você indicar", .etiqueta = "ORDENAR",
         .origem = "Documento (PDF)", .tipos = {{"PDF", "*.pdf"}}, .sufixo = "reordenado",
         .saida = ".pdf"},
        {"paginas", "Reordenar páginas", "Coloca as folhas na sequência certa"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "metadados", .titulo = "Limpar metadados",
         .subtitulo = "Remove autor, programa gerador, datas e rastros do arquivo",
         .etiqueta = "LIMPAR", .origem = "Documento (PDF) ou foto",
         .tipos = {{"PDF e imagens", "*.pdf *.jpg *.jpeg *.png *.tif *.tiff *.heic"}, {"PDF", "*.pdf"}},
         .sufixo = "limpo", .saida = ".pdf"},
        {"metadados", "Limpar metadados", "Remove autor, datas e rastros do arquivo"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "carimbar", .titulo = "Carimbo e marca d'água",
         .subtitulo = "MINUTA, CÓPIA, número do processo no cabeçalho", .etiqueta = "CARIMBO",
         .origem = "Documento (PDF)", .tipos = {{"PDF", "*.pdf"}}, .sufixo = "carimbado",
         .saida = ".pdf"},
        {"carimbo", "Carimbo e marca d'água", "MINUTA, CÓPIA, número do processo"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "destacar", .titulo = "Destacar termos",
         .subtitulo = "Marca-texto amarelo nas palavras que você indicar", .etiqueta = "DESTACAR",
         .origem = "Documento (PDF)", .tipos = {{"PDF", "*.pdf"}}, .sufixo = "destacado",
         .saida = ".pdf"},
        {"destacar", "Destacar termos", "Marca-texto nas palavras que importam"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "separadores", .titulo = "Anexos com folha de rosto",
         .subtitulo = "Insere DOC. 01, DOC. 02 antes de cada documento", .etiqueta = "ANEXOS",
         .origem = "Documentos, na ordem desejada", .tipos = {{"PDF", "*.pdf"}}, .sufixo = "anexos",
         .saida = ".pdf", .varios = true},
        {"anexos", "Anexos com folha de rosto", "DOC. 01, DOC. 02 antes de cada peça"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "dados", .titulo = "Extrair dados para planilha",
         .subtitulo = "Lista CPF, CNPJ, valores, datas e processos encontrados",
         .etiqueta = "DADOS", .origem = "Documentos a varrer",
         .tipos = {{"Documentos", "*.pdf *.md *.txt *.docx"}}, .sufixo = "dados", .saida = ".xlsx",
         .varios = true},
        {"dados", "Extrair dados para planilha", "CPF, CNPJ, valores, datas e processos"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "imagens_pdf", .titulo = "Exportar páginas como imagem",
         .subtitulo = "Cada folha vira um arquivo PNG ou JPG", .etiqueta = "IMAGENS",
         .origem = "Documento (PDF)", .tipos = {{"PDF", "*.pdf"}}, .sufixo = "imagens",
         .saida = ".png", .sem_destino = true},
        {"imagens_pdf", "Páginas como imagem", "Cada folha vira PNG ou JPG"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "senha", .titulo = "Proteger com senha",
         .subtitulo = "Exige senha para abrir o documento", .etiqueta = "SENHA",
         .origem = "Documento (PDF)", .tipos = {{"PDF", "*.pdf"}}, .sufixo = "protegido",
         .saida = ".pdf"},
        {"senha", "Proteger com senha", "Exige senha para abrir o documento"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "abrir_senha", .titulo = "Remover senha",
         .subtitulo = "Tira a proteção de um PDF do qual você tem a senha", .etiqueta = "SENHA",
         .origem = "Documento protegido (PDF)", .tipos = {{"PDF", "*.pdf"}}, .sufixo = "sem senha",
         .saida = ".pdf"},
        {"senha", "Remover senha", "Tira a proteção de um PDF que você abre"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "word", .titulo = "PDF para Word",
         .subtitulo = "Documento editável no Word, com títulos e tabelas", .etiqueta = "WORD",
         .origem = "Documento (PDF)", .tipos = {{"PDF", "*.pdf"}}, .sufixo = "editavel",
         .saida = ".docx"},
        {"word", "PDF para Word", "Documento editável, com títulos e tabelas"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "assinar_lote", .titulo = "Assinar em lote",
         .subtitulo = "Vários documentos com o mesmo certificado, uma senha só",
         .etiqueta = "ASSINAR", .origem = "Documentos a assinar", .tipos = {{"PDF", "*.pdf"}},
         .sufixo = "assinados", .saida = ".pdf", .varios = true, .sem_destino = true},
        {"assinar", "Assinar em lote", "Vários documentos, uma senha só"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "renomear", .titulo = "Renomear em lote",
         .subtitulo = "Numeração e padrão de nome para as peças do processo",
         .etiqueta = "RENOMEAR", .origem = "Arquivos a renomear, na ordem desejada",
         .tipos = {{"Todos os arquivos", "*.*"}}, .sufixo = "renomeados", .saida = ".pdf",
         .varios = true, .sem_destino = true},
        {"renomear", "Renomear em lote", "Numeração e padrão para as peças"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "dossie", .titulo = "Dossiê de cliente",
         .subtitulo = "Reúne tudo do cliente num volume indexado por tipo de peça",
         .etiqueta = "DOSSIÊ", .origem = "Documentos do cliente",
         .tipos = {{"Documentos", "*.pdf *.jpg *.jpeg *.png *.tif *.heic"}}, .sufixo = "dossie",
         .saida = ".pdf", .varios = true},
        {"anexos", "Dossiê de cliente", "Tudo do cliente num volume indexado"}));
    return v;
}

}  // namespace arquedoc
