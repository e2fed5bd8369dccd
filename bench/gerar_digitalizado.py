#!/usr/bin/env python3
"""A realistic scan for the OCR and size benchmarks: Portuguese legal text drawn by
ImageMagick on A4 sheets, slightly skewed, with noise, as grey JPEGs wrapped in an
image-only PDF. Writes the PDF and the known text (for word recall).

usage: gerar_digitalizado.py PASTA PAGINAS DPI [JOBS]
"""
import os
import random
import subprocess
import sys
import textwrap
from concurrent.futures import ThreadPoolExecutor

FRASES = [
    "Excelentíssimo Senhor Doutor Juiz de Direito da Vara Cível da Comarca de São Paulo.",
    "O autor, qualificado nos autos, vem respeitosamente propor a presente ação de cobrança.",
    "Requer a citação do réu para, querendo, contestar no prazo legal, sob pena de revelia.",
    "Os documentos anexos comprovam a relação contratual e o inadimplemento das parcelas.",
    "A jurisprudência do Tribunal de Justiça é pacífica quanto à incidência de correção monetária.",
    "Protesta provar o alegado por todos os meios de prova admitidos em direito, especialmente documental.",
    "Dá-se à causa o valor de cinquenta mil reais, para os efeitos fiscais e de alçada.",
    "Nestes termos, pede deferimento. A advogada subscritora declara a autenticidade das cópias.",
    "O contrato de prestação de serviços foi celebrado em março, com vigência de doze meses.",
    "Houve notificação extrajudicial, recebida pelo devedor, sem que a obrigação fosse cumprida.",
    "A multa contratual de dez por cento incide sobre o saldo devedor atualizado até o pagamento.",
    "Requer, ainda, a condenação do réu ao pagamento das custas processuais e honorários advocatícios.",
]


def pagina(args):
    pasta, n, dpi, semente = args
    rnd = random.Random(semente)
    linhas = []
    linhas.append(f"Processo n. {rnd.randint(1000000, 9999999)}-{rnd.randint(10, 99)}.2024.8.26.0100   Folha {n}")
    texto = " ".join(rnd.choice(FRASES) for _ in range(26))
    linhas += textwrap.wrap(texto, 72)[:40]
    corpo = "\n".join(linhas)
    with open(os.path.join(pasta, f"texto_{n:04d}.txt"), "w", encoding="utf-8") as f:
        f.write(corpo + "\n")
    w, h = 2480 * dpi // 300, 3508 * dpi // 300
    jpg = os.path.join(pasta, f"pagina_{n:04d}.jpg")
    subprocess.run(
        ["convert", "-size", f"{w}x{h}", "xc:white", "-fill", "black", "-font", "DejaVu-Sans",
         "-pointsize", f"{10.5 * dpi / 72:.1f}", "-interline-spacing", f"{5 * dpi / 72:.1f}",
         "-annotate", f"+{w // 12}+{h // 12}", corpo.replace("%", "%%"),
         "-rotate", f"{rnd.uniform(-0.8, 0.8):.2f}", "-gravity", "center", "-extent", f"{w}x{h}",
         "-attenuate", "0.25", "+noise", "Gaussian", "-blur", "0x0.6", "-colorspace", "Gray",
         "-quality", "80", "-density", str(dpi), jpg],
        check=True)
    return jpg, corpo, w, h


def pdf_de_jpegs(saida, paginas, dpi):
    """A minimal PDF: one DCT image per page, drawn over the whole A4 page."""
    objs = []
    kids = []
    for jpg, _, w, h in paginas:
        dados = open(jpg, "rb").read()
        img = len(objs) + 3
        objs.append(b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray "
                    b"/BitsPerComponent 8 /Filter /DCTDecode /Length %d >>\nstream\n" % (w, h, len(dados))
                    + dados + b"\nendstream")
        pw, ph = w * 72.0 / dpi, h * 72.0 / dpi
        conteudo = b"q %.2f 0 0 %.2f 0 0 cm /Im0 Do Q" % (pw, ph)
        objs.append(b"<< /Length %d >>\nstream\n" % len(conteudo) + conteudo + b"\nendstream")
        objs.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %.2f %.2f] /Resources << /XObject << /Im0 %d 0 R >> >> "
                    b"/Contents %d 0 R >>" % (pw, ph, img, img + 1))
        kids.append(img + 2)
    todos = [b"<< /Type /Catalog /Pages 2 0 R >>",
             b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(b"%d 0 R" % k for k in kids), len(kids))] + objs
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    pos = []
    for i, o in enumerate(todos, 1):
        pos.append(len(out))
        out += b"%d 0 obj\n" % i + o + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(todos) + 1)
    for p in pos:
        out += b"%010d 00000 n \n" % p
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(todos) + 1, xref)
    open(saida, "wb").write(out)


def main():
    pasta, n, dpi = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    jobs = int(sys.argv[4]) if len(sys.argv) > 4 else os.cpu_count()
    os.makedirs(pasta, exist_ok=True)
    with ThreadPoolExecutor(jobs) as ex:
        paginas = list(ex.map(pagina, [(pasta, i + 1, dpi, 1000 + i) for i in range(n)]))
    pdf_de_jpegs(os.path.join(pasta, "digitalizado.pdf"), paginas, dpi)
    with open(os.path.join(pasta, "texto.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(p[1] for p in paginas) + "\n")
    for jpg, *_ in paginas:
        os.remove(jpg)


if __name__ == "__main__":
    main()
