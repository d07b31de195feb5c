#!/usr/bin/python3
"""Checks the built Windows program as a file, and the portable package that ships it.

Usage: exe_windows.py QUORVEX.EXE PACKAGE.ZIP MEMBER-LIST VERSION
The member list names, one a line, the files of the program folder the package carries.
"""
import hashlib
import pathlib
import re
import struct
import sys
import zipfile

import pefile

# DLLs present on every Windows 8.1 and later (the manifest's oldest system); the API sets
# are parts of the system itself. Anything else (libgcc, libstdc++, winpthread, Qt) would
# mean the program is not the one static file it must be.
DLLS_DO_SISTEMA = {
    "advapi32.dll", "authz.dll", "bcrypt.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll",
    "d2d1.dll", "d3d11.dll", "d3d9.dll", "dnsapi.dll", "dwmapi.dll", "dwrite.dll", "dxgi.dll",
    "gdi32.dll", "imm32.dll", "iphlpapi.dll", "kernel32.dll", "mpr.dll", "msvcrt.dll",
    "ncrypt.dll", "netapi32.dll", "ntdll.dll", "ole32.dll", "oleaut32.dll", "rpcrt4.dll",
    "secur32.dll", "setupapi.dll", "shcore.dll", "shell32.dll", "shlwapi.dll", "user32.dll",
    "userenv.dll", "uxtheme.dll", "version.dll", "winhttp.dll", "winmm.dll", "winspool.drv",
    "ws2_32.dll", "wtsapi32.dll",
}
API_SET = re.compile(r"^(api|ext)-ms-win-[a-z0-9-]+\.dll$")
ICONE_TAMANHOS = [16, 20, 24, 32, 40, 48, 64, 128, 256]
NOME_PACOTE = re.compile(r"^[A-Za-z0-9][A-Za-z0-9._-]*$")  # the update manifest's file name rule

falhas = []


def verificar(cond, texto):
    if not cond:
        falhas.append(texto)


def recursos(pe, tipo):
    """{id: [bytes of each language entry]} of one resource type."""
    saida = {}
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return saida
    for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if t.id != tipo:
            continue
        for nome in t.directory.entries:
            for idioma in nome.directory.entries:
                d = idioma.data.struct
                saida.setdefault(nome.id, []).append(pe.get_data(d.OffsetToData, d.Size))
    return saida


def versao_fixa(pe):
    fixo = pe.VS_FIXEDFILEINFO[0]
    bin_arq = (fixo.FileVersionMS >> 16, fixo.FileVersionMS & 0xFFFF, fixo.FileVersionLS >> 16, fixo.FileVersionLS & 0xFFFF)
    bin_prod = (fixo.ProductVersionMS >> 16, fixo.ProductVersionMS & 0xFFFF, fixo.ProductVersionLS >> 16, fixo.ProductVersionLS & 0xFFFF)
    return bin_arq, bin_prod


def textos_versao(pe):
    textos = {}
    for info in getattr(pe, "FileInfo", []) or []:
        for bloco in info:
            for tabela in getattr(bloco, "StringTable", []):
                for k, v in tabela.entries.items():
                    textos[k.decode()] = v.decode()
    return textos


def checar_exe(caminho, versao):
    # Only the directories read here: a full parse of a 20 MB program takes seconds.
    pe = pefile.PE(str(caminho), fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY[d] for d in (
        "IMAGE_DIRECTORY_ENTRY_IMPORT", "IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT", "IMAGE_DIRECTORY_ENTRY_RESOURCE")])
    verificar(pe.FILE_HEADER.Machine == 0x8664, f"machine {pe.FILE_HEADER.Machine:#x}, not x86-64")
    verificar(pe.OPTIONAL_HEADER.Subsystem == 2, f"subsystem {pe.OPTIONAL_HEADER.Subsystem}, not 2 (graphical)")
    verificar(pe.FILE_HEADER.PointerToSymbolTable == 0 and pe.FILE_HEADER.NumberOfSymbols == 0,
              "the symbol table is still there (not stripped)")

    # Version record: the numbers and the two texts.
    esperado = tuple(int(x) for x in versao.split("."))
    verificar(hasattr(pe, "VS_FIXEDFILEINFO"), "no version record")
    if hasattr(pe, "VS_FIXEDFILEINFO"):
        arq, prod = versao_fixa(pe)
        verificar(arq == esperado and prod == esperado, f"version numbers {arq} / {prod}, not {esperado}")
        textos = textos_versao(pe)
        for chave in ("FileVersion", "ProductVersion"):
            verificar(textos.get(chave) == versao, f"{chave} {textos.get(chave)!r}, not {versao!r}")
        verificar(textos.get("OriginalFilename") == "quorvex.exe", f"OriginalFilename {textos.get('OriginalFilename')!r}")

    # Manifest (resource type 24, id 1): the three settings the program relies on.
    manifestos = recursos(pe, 24)
    verificar(list(manifestos) == [1] and len(manifestos[1]) == 1, f"manifests {list(manifestos)}, not one with id 1")
    if manifestos.get(1):
        m = manifestos[1][0].decode("utf-8")
        verificar(re.search(r'<requestedExecutionLevel\s+level="asInvoker"', m), "manifest: not asInvoker")
        verificar(re.search(r"<longPathAware[^>]*>\s*true\s*</longPathAware>", m), "manifest: not longPathAware")
        verificar(re.search(r'name="Microsoft\.Windows\.Common-Controls"\s+version="6\.0\.0\.0"', m),
                  "manifest: no Common-Controls 6 dependency")

    # Icon group (type 14) of nine sizes, each entry an icon image (type 3) that is there.
    grupos = recursos(pe, 14)
    imagens = recursos(pe, 3)
    verificar(len(grupos) == 1, f"{len(grupos)} icon groups, not 1")
    for dados in (v[0] for v in grupos.values()):
        _, tipo, n = struct.unpack_from("<HHH", dados, 0)
        tamanhos = []
        for i in range(n):
            w, h, _, _, _, _, tam, ident = struct.unpack_from("<BBBBHHIH", dados, 6 + 14 * i)
            w, h = w or 256, h or 256
            verificar(w == h, f"icon entry {i} is {w}x{h}")
            tamanhos.append(w)
            img = imagens.get(ident)
            verificar(img is not None and len(img[0]) == tam, f"icon image {ident} missing or of another size")
        verificar(tipo == 1, f"icon group type {tipo}")
        verificar(sorted(tamanhos) == ICONE_TAMANHOS, f"icon sizes {sorted(tamanhos)}, not {ICONE_TAMANHOS}")

    # Imports, delayed ones too: system DLLs only.
    dlls = set()
    for atributo in ("DIRECTORY_ENTRY_IMPORT", "DIRECTORY_ENTRY_DELAY_IMPORT"):
        for entrada in getattr(pe, atributo, []):
            dlls.add(entrada.dll.decode().lower())
    verificar("kernel32.dll" in dlls, f"imports {sorted(dlls)} lack kernel32.dll")
    estranhas = sorted(d for d in dlls if d not in DLLS_DO_SISTEMA and not API_SET.match(d))
    verificar(not estranhas, f"imports DLLs outside the system: {estranhas}")


def checar_pacote(pacote, exe, lista, versao):
    pasta = exe.parent
    curta = ".".join(versao.split(".")[:3])
    verificar(pacote.name == f"Quorvex-{curta}-win64.zip", f"package name {pacote.name}")
    verificar(NOME_PACOTE.match(pacote.name), f"package name {pacote.name} breaks the manifest's file name rule")
    membros = [l for l in lista.read_text(encoding="utf-8").splitlines() if l]
    verificar("quorvex.exe" in membros, "the member list lacks quorvex.exe")
    for idioma in ("pt_BR", "en", "es", "zh_CN"):
        verificar(f"i18n/{idioma}.json" in membros, f"the package lacks i18n/{idioma}.json")
    with zipfile.ZipFile(pacote) as z:
        verificar(z.testzip() is None, "a member of the package is damaged")
        nomes = [i.filename for i in z.infolist() if not i.is_dir()]
        verificar(sorted(nomes) == sorted(membros), f"package holds {sorted(nomes)}, not {sorted(membros)}")
        for n in nomes:
            verificar(not n.startswith("/") and ".." not in n.split("/") and "\\" not in n, f"unsafe member name {n}")
            f = pasta / n
            if f.is_file():
                verificar(hashlib.sha256(z.read(n)).digest() == hashlib.sha256(f.read_bytes()).digest(),
                          f"{n} in the package differs from the program folder's")


def main():
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    exe, pacote, lista = (pathlib.Path(a) for a in sys.argv[1:4])
    versao = sys.argv[4]
    checar_exe(exe, versao)
    if pacote.is_file():
        checar_pacote(pacote, exe, lista, versao)
    else:
        falhas.append(f"package {pacote} is missing")
    for f in falhas:
        print("FAIL:", f)
    if not falhas:
        print(f"{exe.name} and {pacote.name}: ok")
    return 1 if falhas else 0


if __name__ == "__main__":
    sys.exit(main())
