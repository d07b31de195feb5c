/* Version of the executable's version record; keep in step with core/versao.h (VERSAO). */
#pragma once

#define QUORVEX_VERSAO_BIN 2, 4, 1, 0
#define QUORVEX_VERSAO_TEXTO "2.4.1.0"
