// Kyr's object model in one header: the environment and its workspaces, database documents with
// their stored queries, forms and reports, connections, tables, views, indexes, relations,
// metadata and the cached updatable cursor. Drivers are reached through connect strings
// ("TYP=DBF;DSN=..."), so no driver header and no client library's header is needed here.
#pragma once

#include "kyr/cursor/cursor.h"
#include "kyr/document/database.h"
#include "kyr/document/document.h"
#include "kyr/document/query.h"
#include "kyr/engine/column.h"
#include "kyr/engine/columns.h"
#include "kyr/engine/connection.h"
#include "kyr/engine/environment.h"
#include "kyr/engine/index.h"
#include "kyr/engine/meta_data.h"
#include "kyr/engine/relation.h"
#include "kyr/engine/sql_state.h"
#include "kyr/engine/table.h"
#include "kyr/engine/tools.h"
#include "kyr/engine/version_info.h"
#include "kyr/engine/view.h"
#include "kyr/engine/workspace.h"
#include "kyr/platform/text/encoding.h"
