#!/usr/bin/env python3
"""Checks of the program's T-SQL resources with sqlfluff's T-SQL parser.

No SQL Server runs here, so the texts are checked by parsing them:

  parse            every batch of every resource parses without an unparsable section
  result_columns   the result columns of each final SELECT are the names the program binds
  wait_categories  the install script fills #xo_wait_types with exactly the expected rows,
                   inside one transaction, in tables wide enough for every wait type
  install_batches  the install script splits at GO into the expected batches, in order

How the texts are prepared before sqlfluff sees them:

* Scripts are split at their GO lines first, as the program does.
* sqlfluff 1.4 rejects two valid T-SQL forms, so they are normalised before parsing (the
  resources keep the correct T-SQL): "WITH ENCRYPTION" is removed from procedure and
  function headers, and "FOR XML PATH(''), TYPE).value('.', 'nvarchar(max)')" is read as
  "FOR XML PATH(''))".
* sqlfluff 1.4 spends time proportional to the rest of the file at every bracket, so a
  long batch takes minutes. Batches are therefore parsed statement by statement: each
  top-level statement on its own, each CREATE PROCEDURE as its header (body replaced by
  "RETURN;") plus each statement of its body, and any other long statement as its outline
  (every BEGIN ... END body replaced by "RETURN;") plus the statements of those bodies.
  Every piece of text is still parsed, and a statement cut in the wrong place would show
  up as unparsable, never as a pass.

Parse results are cached by content (and sqlfluff version) in the --cache folder, and
pieces missing from the cache are parsed by parallel sqlfluff processes.
"""

import argparse
import collections
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # keep the source folder clean

from expected import (EXPECTED_BATCHES, EXPECTED_RESULT_COLUMNS, EXPECTED_WAIT_TYPES,
                      SCRIPT_RESOURCE, WAIT_TABLES_STEP, WAIT_TYPE_TABLES, WAIT_TYPE_WIDTH)

LONG_STATEMENT = 2500  # characters; longer statements are parsed by parts

# ---------------------------------------------------------------------------------------
# Text preparation
# ---------------------------------------------------------------------------------------


def split_go_batches(script):
    """The program's own rule: split at lines holding only GO; drop empty batches.
    Returns (text, number of its first line) pairs."""
    batches, current, first = [], [], 1
    for number, line in enumerate(script.splitlines(keepends=True), start=1):
        if line.strip().upper() == "GO":
            batches.append(("".join(current), first))
            current, first = [], number + 1
        else:
            current.append(line)
    batches.append(("".join(current), first))
    return [(text, line) for text, line in batches if text.strip()]


ENCRYPTION = re.compile(r"\bWITH\s+ENCRYPTION\b", re.I)
XML_TYPE_VALUE = re.compile(
    r"FOR\s+XML\s+PATH\s*\(\s*''\s*\)\s*,\s*TYPE\s*\)\s*\.\s*value\s*\(\s*'\.'\s*,\s*'nvarchar\(max\)'\s*\)",
    re.I)


def normalise(text):
    text = ENCRYPTION.sub("", text)
    return XML_TYPE_VALUE.sub("FOR XML PATH(''))", text)


TOKEN = re.compile(r"""
      (?P<space>\s+)
    | (?P<comment>--[^\n]*|/\*.*?\*/)
    | (?P<string>[Nn]?'(?:[^']|'')*')
    | (?P<quoted>\[(?:[^\]]|\]\])*\]|"(?:[^"]|"")*")
    | (?P<word>[A-Za-z_@#][A-Za-z0-9_@#$]*)
    | (?P<other>.)
""", re.S | re.X)

NOT_A_BLOCK = {"TRAN", "TRANSACTION", "DISTRIBUTED", "DIALOG", "CONVERSATION"}


def tokens(text):
    """Words and punctuation outside strings, comments and quoted names: (kind, upper, start, end)."""
    result = []
    for m in TOKEN.finditer(text):
        kind = m.lastgroup
        if kind in ("space", "comment", "string", "quoted"):
            continue
        result.append((kind, m.group().upper(), m.start(), m.end()))
    return result


def structure(text):
    """Top-level statement spans and, per statement, its outermost BEGIN ... END bodies."""
    toks = tokens(text)
    statements, blocks = [], collections.defaultdict(list)
    parens, depth, start, body_start = 0, 0, 0, None
    for i, (kind, up, s, e) in enumerate(toks):
        following = toks[i + 1][1] if i + 1 < len(toks) else ""
        if up == "(":
            parens += 1
        elif up == ")":
            parens -= 1
        elif kind == "word" and up == "CASE":
            depth += 1
        elif kind == "word" and up == "BEGIN" and following not in NOT_A_BLOCK:
            depth += 1
            if depth == 1:
                body_start = e + (len(following) + 1 if following in ("TRY", "CATCH") else 0)
        elif kind == "word" and up == "END":
            depth -= 1
            if depth == 0 and body_start is not None:
                blocks[len(statements)].append((body_start, s))
                body_start = None
        elif up == ";" and parens == 0 and depth == 0 and following != "ELSE":
            statements.append((start, e))
            start = e
        if depth < 0 or parens < 0:
            raise ValueError(f"unbalanced END or ')' near: {text[max(0, s - 60):e]!r}")
    if depth != 0 or parens != 0:
        raise ValueError("unbalanced BEGIN/CASE ... END or brackets")
    if text[start:].strip():
        statements.append((start, len(text)))
    return statements, blocks


class Piece:
    """A piece of a batch parsed on its own."""

    def __init__(self, text, line, owner, direct):
        self.text = text
        self.line = line        # line number of its first line in the resource
        self.owner = owner      # "batch" or "procedure": whose statement list it belongs to
        self.direct = direct    # a whole statement of that list (not an outline or a part)
        self.key = None
        self.tree = None


def outline(text, bodies):
    """The statement with each body replaced by RETURN; (line breaks kept for line numbers)."""
    out, last = [], 0
    for s, e in bodies:
        out.append(text[last:s])
        out.append(" RETURN; " + "\n" * text.count("\n", s, e))
        last = e
    out.append(text[last:])
    return "".join(out)


def pieces_of(text, line, owner):
    statements, blocks = structure(text)
    result = []
    for index, (s, e) in enumerate(statements):
        stmt = text[s:e]
        stmt_line = line + text.count("\n", 0, s + len(stmt) - len(stmt.lstrip()))
        is_procedure = re.match(r"\s*(?:--[^\n]*\n\s*)*CREATE\s+PROC", stmt, re.I) is not None
        bodies = blocks.get(index, [])
        if not bodies or (len(stmt) <= LONG_STATEMENT and not is_procedure):
            result.append(Piece(stmt, stmt_line, owner, True))
            continue
        result.append(Piece(outline(text[s:e], [(bs - s, be - s) for bs, be in bodies]), stmt_line,
                            owner, False))
        for bs, be in bodies:
            body_owner = "procedure" if is_procedure else owner
            result.extend(p if is_procedure else _as_part(p)
                          for p in pieces_of(text[bs:be], line + text.count("\n", 0, bs), body_owner))
    return result


def _as_part(piece):
    piece.direct = False
    return piece


class Batch:
    def __init__(self, resource, index, text, line):
        self.resource = resource
        self.index = index
        self.text = text
        self.line = line
        first = text.lstrip("\n").splitlines()[0] if text.strip() else ""
        self.marker = first[len("-- tolvane:"):].strip() if first.startswith("-- tolvane:") else None
        try:
            self.pieces = pieces_of(normalise(text), line, "batch")
        except ValueError as error:
            raise ValueError(f"{resource}.sql, {self.name()}: {error}") from None

    def name(self):
        return self.marker or f"{self.resource} batch {self.index + 1}"


def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def load_batches(sql_dir):
    """Every batch of every resource, each resource named by its marker. A folder holds a
    script kept as one file per object, which the build joins in file order, each part
    ending in a GO line."""
    scripts = []
    for entry in sorted(os.listdir(sql_dir)):
        path = os.path.join(sql_dir, entry)
        if entry.endswith(".sql"):
            scripts.append(read_text(path))
        elif os.path.isdir(path):
            parts = sorted(p for p in os.listdir(path) if p.endswith(".sql"))
            scripts.append("".join(read_text(os.path.join(path, p)) + "GO\n" for p in parts))
    batches = []
    for script in scripts:
        first = script.split("\n", 1)[0].strip()
        if not first.startswith("-- tolvane:"):
            raise ValueError(f"a resource without its marker line: {first!r}")
        resource = first[len("-- tolvane:"):].split("/", 1)[0]
        for index, (text, line) in enumerate(split_go_batches(script)):
            batches.append(Batch(resource, index, text, line))
    return batches


# ---------------------------------------------------------------------------------------
# Parsing with a content cache
# ---------------------------------------------------------------------------------------

CONFIG = "[sqlfluff]\ntemplater = raw\nlarge_file_skip_byte_limit = 0\n"


def sqlfluff_base(args, config_path):
    return [args.sqlfluff, "parse", "--dialect", "tsql", "--ignore-local-config", "--config", config_path,
            "--nocolor"]


def parse_all(args, batches):
    started = time.monotonic()
    version = subprocess.run([args.sqlfluff, "--version"], capture_output=True, text=True,
                             check=True).stdout.strip()
    os.makedirs(args.cache, exist_ok=True)
    missing = {}
    for batch in batches:
        for piece in batch.pieces:
            piece.key = hashlib.sha256((version + "\0" + piece.text).encode()).hexdigest()
            path = os.path.join(args.cache, piece.key + ".json")
            if os.path.exists(path):
                with open(path, encoding="utf-8") as f:
                    piece.tree = json.load(f)
            else:
                missing[piece.key] = piece.text
    if missing:
        _parse_missing(args, missing)
        for batch in batches:
            for piece in batch.pieces:
                if piece.tree is None:
                    with open(os.path.join(args.cache, piece.key + ".json"), encoding="utf-8") as f:
                        piece.tree = json.load(f)
    unique = len({p.key for b in batches for p in b.pieces})
    print(f"sqlfluff: {unique} distinct pieces, {len(missing)} parsed now, {unique - len(missing)} from the "
          f"cache, {time.monotonic() - started:.1f} s")


def _parse_missing(args, missing):
    jobs = max(1, min(args.jobs, len(missing)))
    with tempfile.TemporaryDirectory() as tmp:
        config_path = os.path.join(tmp, "sqlfluff.cfg")
        with open(config_path, "w", encoding="utf-8") as f:
            f.write(CONFIG)
        # Largest first, dealt round-robin, so the processes finish at about the same time.
        keys = sorted(missing, key=lambda k: -len(missing[k]))
        dirs = []
        for j in range(jobs):
            d = os.path.join(tmp, f"job{j}")
            os.mkdir(d)
            dirs.append(d)
        for i, key in enumerate(keys):
            with open(os.path.join(dirs[i % jobs], key + ".sql"), "w", encoding="utf-8") as f:
                f.write(missing[key])
        procs = [subprocess.Popen(sqlfluff_base(args, config_path) + ["--format", "json", "-c", d],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) for d in dirs]
        for proc in procs:
            out, err = proc.communicate()
            try:
                records = json.loads(out)
            except json.JSONDecodeError:
                sys.exit(f"sqlfluff gave no parse result:\n{err}")
            for record in records:
                key = os.path.basename(record["filepath"])[:-4]
                final = os.path.join(args.cache, key + ".json")
                with open(final + ".tmp", "w", encoding="utf-8") as f:
                    json.dump(record.get("segments"), f)
                os.replace(final + ".tmp", final)


# ---------------------------------------------------------------------------------------
# Parse-tree helpers. sqlfluff writes a node as {type: value}; a value is a string, a
# node, or a list of one-entry nodes when a node has several children.
# ---------------------------------------------------------------------------------------


def children(value):
    if isinstance(value, dict):
        return list(value.items())
    if isinstance(value, list):
        return [item for node in value for item in node.items()]
    return []


def walk(value, ancestors=()):
    for key, child in children(value):
        yield key, child, ancestors
        yield from walk(child, ancestors + (key,))


def raw_text(value):
    if isinstance(value, str):
        return value
    return " ".join(raw_text(child) for _, child in children(value))


def top_statements(tree):
    """The statements of a piece's own statement list (file -> batch -> statement)."""
    result = []
    for key, value in children(tree):
        if key == "file":
            for bkey, bvalue in children(value):
                if bkey == "batch":
                    result.extend(v for k, v in children(bvalue) if k == "statement")
                    result.extend({k: v} for k, v in children(bvalue) if k.endswith("_statement"))
    return result


def unquote(identifier):
    if identifier.startswith("[") and identifier.endswith("]"):
        return identifier[1:-1].replace("]]", "]")
    return identifier


def result_columns(statement):
    """Column names of a SELECT that returns rows; None for other statements."""
    select = statement.get("select_statement") if isinstance(statement, dict) else None
    if select is None:
        return None
    if any(k == "into_table_clause" for k, _ in children(select)):
        return None
    names = []
    for key, clause in children(select):
        if key != "select_clause":
            continue
        for ekey, element in children(clause):
            if ekey != "select_clause_element":
                continue
            alias = dict(children(element)).get("alias_expression")
            if alias is not None:
                parts = dict(children(alias))
                if "parameter" in parts:
                    return None  # SELECT @variable = ...: assigns, returns nothing
                name = parts.get("quoted_identifier") or parts.get("naked_identifier")
            else:
                ref = dict(children(element)).get("column_reference")
                idents = [v for k, v in children(ref) if k in ("naked_identifier", "quoted_identifier")]
                name = idents[-1] if idents else None
            names.append(unquote(name) if name else "<unnamed>")
    return names


def final_columns(batch):
    """Result columns of the last row-returning SELECT of the batch, or of its procedure's
    body (procedure bodies are always parsed statement by statement)."""
    owner = "procedure" if any(p.owner == "procedure" for p in batch.pieces) else "batch"
    last = None
    for piece in batch.pieces:
        if piece.owner == owner and piece.direct:
            for statement in top_statements(piece.tree):
                columns = result_columns(statement)
                if columns is not None:
                    last = columns
    return last


# ---------------------------------------------------------------------------------------
# Checks
# ---------------------------------------------------------------------------------------


def check_parse(args, batches):
    for batch in batches:
        for piece in batch.pieces:
            if piece.tree is not None and not any(k == "unparsable" for k, _, _ in walk(piece.tree)):
                continue
            print(f"FAIL: {batch.resource}.sql, {batch.name()}, piece from line {piece.line}"
                  " does not parse as T-SQL:")
            print(piece.text)
            with tempfile.TemporaryDirectory() as tmp:
                config_path = os.path.join(tmp, "sqlfluff.cfg")
                with open(config_path, "w", encoding="utf-8") as f:
                    f.write(CONFIG)
                path = os.path.join(tmp, "piece.sql")
                with open(path, "w", encoding="utf-8") as f:
                    f.write(piece.text)
                report = subprocess.run(sqlfluff_base(args, config_path) + [path], capture_output=True,
                                        text=True)
            violations = report.stdout.split("==== parsing violations ====")
            print(violations[-1].strip() if len(violations) > 1 else report.stdout + report.stderr)
            return False
    print(f"OK: {len(batches)} batches parse")
    return True


def sample_schema_columns(path):
    with open(path, encoding="utf-8") as f:
        source = f.read()
    table = source[source.index("Columns{{"):source.index("}};")]
    return re.findall(r'^\s*\{"(\w+)",', table, re.M)


def check_result_columns(args, batches):
    by_name = {b.marker or b.resource: b for b in batches}
    expected = dict(EXPECTED_RESULT_COLUMNS)
    expected["zyn_sqlperfmonQry"] = sample_schema_columns(args.sample_schema)
    ok = len(expected["zyn_sqlperfmonQry"]) == 71
    if not ok:
        print(f"FAIL: the sample schema lists {len(expected['zyn_sqlperfmonQry'])} columns, not 71")
    for name, columns in expected.items():
        batch = by_name.get(name)
        actual = final_columns(batch) if batch else None
        if actual != columns:
            ok = False
            print(f"FAIL: {name}: result columns differ")
            print(f"  expected {columns}")
            print(f"  actual   {actual}")
            if actual:
                for i, (e, a) in enumerate(zip(columns, actual)):
                    if e != a:
                        print(f"  first difference at column {i + 1}: expected {e!r}, got {a!r}")
                        break
        else:
            print(f"OK: {name}: {len(columns)} result columns")
    return ok


def literal(value):
    text = raw_text(value).strip()
    if text.upper().startswith("N'"):
        text = text[1:]
    if text.startswith("'"):
        return text[1:-1].replace("''", "'")
    return int(text)


def check_wait_categories(args, batches):
    batch = next((b for b in batches if b.marker == f"{SCRIPT_RESOURCE}/{WAIT_TABLES_STEP}"), None)
    if batch is None:
        print(f"FAIL: no batch {SCRIPT_RESOURCE}/{WAIT_TABLES_STEP}")
        return False
    rows, events = [], []
    for piece in batch.pieces:
        for key, value, _ in walk(piece.tree):
            if key == "transaction_statement":
                events.append(("tx", raw_text(value).split()[0].upper()))
            elif key == "insert_statement":
                parts = children(value)
                table = raw_text(dict(parts).get("table_reference", "")).strip()
                if table != "#xo_wait_types":
                    continue
                columns = [unquote(raw_text(v).strip()) for k, v in children(dict(parts).get("bracketed"))
                           if k == "column_reference"]
                values = [literal(v) for k, v in children(dict(children(dict(parts)["values_clause"]))
                                                           ["bracketed"]) if k == "expression"]
                row = dict(zip(columns, values))
                rows.append((row.get("category_name"), row.get("wait_type"), row.get("ignore")))
                events.append(("row", None))
    ok = True
    expected = [tuple(r) for r in EXPECTED_WAIT_TYPES]
    if collections.Counter(rows) != collections.Counter(expected):
        ok = False
        print(f"FAIL: {len(rows)} wait rows inserted, {len(expected)} expected")
        for r in sorted(set(expected) - set(rows)):
            print(f"  missing    {r}")
        for r in sorted(set(rows) - set(expected)):
            print(f"  unexpected {r}")
        for r, n in collections.Counter(rows).items():
            if n > 1:
                print(f"  repeated   {r} x{n}")
    kinds = [k for k, _ in events]
    first_row = kinds.index("row") if "row" in kinds else -1
    last_row = len(kinds) - 1 - kinds[::-1].index("row") if "row" in kinds else -1
    before = [v for k, v in events[:first_row] if k == "tx"]
    between = [v for k, v in events[first_row:last_row] if k == "tx"]
    after = [v for k, v in events[last_row + 1:] if k == "tx"]
    if first_row < 0 or before[-1:] != ["BEGIN"] or between or after[:1] != ["COMMIT"]:
        ok = False
        print(f"FAIL: the wait rows are not inserted inside one BEGIN TRANSACTION ... COMMIT: {events[:3]}...")
    for table in WAIT_TYPE_TABLES:
        width = wait_type_width(batch.text, table)
        if width is None or width < WAIT_TYPE_WIDTH:
            ok = False
            print(f"FAIL: {table}.wait_type holds {width} characters, the server's wait types {WAIT_TYPE_WIDTH}")
    too_long = [r[1] for r in rows if r[1] and len(r[1]) > WAIT_TYPE_WIDTH]
    if too_long:
        ok = False
        print(f"FAIL: wait types longer than {WAIT_TYPE_WIDTH} characters: {too_long}")
    if ok:
        print(f"OK: {len(rows)} wait rows in 16 categories, inside one transaction")
    return ok


def wait_type_width(text, table):
    """The declared length of the wait_type column of a CREATE TABLE in the text."""
    create = re.search(r"CREATE\s+TABLE\s+" + re.escape(table) + r"\s*\((.*?)\)\s*;", text, re.S | re.I)
    column = create and re.search(r"\bwait_type\s+NVARCHAR\s*\(\s*(\d+)\s*\)", create.group(1), re.I)
    return int(column.group(1)) if column else None


def object_name(node):
    """The last part of the object a statement names (a USE names its database)."""
    parts = dict(children(node))
    for key in ("object_reference", "table_reference", "database_reference"):
        if key in parts:
            return unquote(raw_text(parts[key]).replace(" ", "").split(".")[-1])
    words = raw_text(node).replace(";", " ").split()
    return words[-1] if words else ""


def check_install_batches(args, batches):
    script = [b for b in batches if b.resource == SCRIPT_RESOURCE]
    actual = [b.marker for b in script]
    expected = [f"{SCRIPT_RESOURCE}/{step}" for step, _ in EXPECTED_BATCHES]
    ok = True
    if actual != expected:
        print("FAIL: install batches differ")
        print(f"  expected {expected}")
        print(f"  actual   {actual}")
        return False
    for batch, (_, wanted) in zip(script, EXPECTED_BATCHES):
        nodes = [(k, v, a) for p in batch.pieces for k, v, a in walk(p.tree)]
        install_nodes = [(k, v, a) for p in batch.pieces if p.owner == "batch" for k, v, a in walk(p.tree)]
        for kind, obj in wanted:
            names = [object_name(v) for k, v, _ in nodes if k == kind]
            if obj not in names:
                ok = False
                print(f"FAIL: {batch.marker}: no {kind} of {obj} (found {names})")
            if kind in ("create_procedure_statement", "create_function_statement") \
                    and not ENCRYPTION.search(batch.text):
                ok = False
                print(f"FAIL: {batch.marker}: {obj} is not created WITH ENCRYPTION")
        # Procedures may drop their own temporary tables; the install's drops need a test.
        for k, _, ancestors in install_nodes:
            if k.startswith("drop_") and "if_then_statement" not in ancestors \
                    and "create_procedure_statement" not in ancestors:
                ok = False
                print(f"FAIL: {batch.marker}: a {k} is not guarded by an existence test")
    if ok:
        print(f"OK: {len(script)} install batches in order")
    return ok


CHECKS = {
    "parse": check_parse,
    "result_columns": check_result_columns,
    "wait_categories": check_wait_categories,
    "install_batches": check_install_batches,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("check", choices=sorted(CHECKS))
    parser.add_argument("--sql-dir", required=True)
    parser.add_argument("--sample-schema", required=True)
    parser.add_argument("--cache", required=True)
    parser.add_argument("--sqlfluff", default="sqlfluff")
    parser.add_argument("--jobs", type=int, default=min(2, os.cpu_count() or 1))
    args = parser.parse_args()
    if shutil.which(args.sqlfluff) is None:
        sys.exit(f"FAIL: sqlfluff not found ({args.sqlfluff}); it comes with the Debian package sqlfluff")
    try:
        batches = load_batches(args.sql_dir)
    except ValueError as error:
        print(f"FAIL: {error}")
        return 1
    parse_all(args, batches)
    if args.check != "parse" and not check_parse(args, batches):
        return 1
    return 0 if CHECKS[args.check](args, batches) else 1


if __name__ == "__main__":
    sys.exit(main())
