#!/usr/bin/env python3
"""Checks that the `build` set of tools/install-deps.sh brings everything that a build with the
tests and benchmarks off (the demo's build) uses, so that the demo works on a fresh Debian machine.

It configures such a build in a temporary folder and collects what the build takes from outside
the repository: the programs its configuration found (compilers, ninja, patch, ccache, ...), the
CMake files it read (package configs among them), the pkg-config modules it asked for, the
libraries and include folders its targets use, and the headers that the objects of those targets
were compiled from in the given build folder (ninja's dependency records). Each file is mapped to
the Debian package that owns it, which must be one that installing the `build` set brings on an
empty system (apt's own resolver run on an empty package status, from the local package lists),
or one that every Debian system has (priority required).

    build_packages.py SOURCE_DIR BUILD_DIR CMAKE
"""
import json
import os
import re
import subprocess
import sys
import tempfile
from collections import defaultdict
from pathlib import Path

DEMO_OPTIONS = ["-DCMAKE_BUILD_TYPE=Release", "-DTUNDREL_BUILD_TESTS=OFF", "-DTUNDREL_BUILD_BENCH=OFF"]
FILE_API_QUERIES = ["codemodel-v2", "cache-v2", "toolchains-v1", "cmakeFiles-v1"]
PKG_CONFIG_KEYWORDS = {"REQUIRED", "QUIET", "NO_CMAKE_PATH", "NO_CMAKE_ENVIRONMENT_PATH", "IMPORTED_TARGET", "GLOBAL"}
C_LOCALE = dict(os.environ, LC_ALL="C")


class CheckFailed(Exception):
    pass


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, env=C_LOCALE, **kwargs)


def build_set(source):
    listed = run(["bash", str(source / "tools/install-deps.sh"), "--list", "build"])
    if listed.returncode != 0 or not listed.stdout.split():
        raise CheckFailed(f"tools/install-deps.sh --list build failed:\n{listed.stderr}")
    return listed.stdout.split()


def installed_on_empty_system(packages):
    """What apt installs for these packages on a system that has nothing yet."""
    simulated = run(["apt-get", "-s", "-o", "Dir::State::status=/dev/null",
                     "install", "--no-install-recommends", *packages])
    if simulated.returncode != 0:
        raise CheckFailed("apt-get cannot resolve the `build` set from the local package lists "
                          f"(run `apt-get update` first if they are missing):\n{simulated.stdout}{simulated.stderr}")
    return set(re.findall(r"^Inst (\S+)", simulated.stdout, re.MULTILINE)) | set(packages)


def on_every_debian_system():
    listed = run(["dpkg-query", "-W", "-f", "${Package}\t${Priority}\t${Essential}\n"])
    return {name for name, priority, essential in (line.split("\t") for line in listed.stdout.splitlines())
            if priority == "required" or essential == "yes"}


def configure_demo_build(source, work, cmake):
    query = work / ".cmake/api/v1/query"
    query.mkdir(parents=True)
    for name in FILE_API_QUERIES:
        (query / name).touch()
    trace = work / "trace.json"
    configured = run([cmake, "-S", str(source), "-B", str(work), "-G", "Ninja", *DEMO_OPTIONS,
                      "--trace-expand", "--trace-format=json-v1", f"--trace-redirect={trace}"])
    if configured.returncode != 0:
        raise CheckFailed(f"a build with the tests off does not configure:\n{configured.stdout}{configured.stderr}")
    calls = [json.loads(line) for line in trace.read_text().splitlines()]
    return calls, read_file_api(work)


def read_file_api(work):
    reply = work / ".cmake/api/v1/reply"
    index = json.loads(next(reply.glob("index-*.json")).read_text())
    return {entry["kind"]: json.loads((reply / entry["jsonFile"]).read_text()) | {"reply": reply}
            for entry in index["reply"].values() if "jsonFile" in entry}


class Requirements:
    """Files from outside the repository and the build folders, each with what uses it."""

    def __init__(self, own_trees):
        self.own_trees = [str(tree) for tree in own_trees]
        self.uses = defaultdict(set)

    def add(self, path, use):
        path = os.path.normpath(path)
        if os.path.isabs(path) and not any(path == t or path.startswith(t + "/") for t in self.own_trees):
            self.uses[path].add(use)


def add_found_programs_and_files(requirements, calls, cache):
    # Libraries and include folders that the configuration found count where a target uses them
    # (below): find modules look for many optional ones.
    for call in calls:
        if call.get("cmd", "").lower() in ("find_program", "find_file"):
            variable = call["args"][0]
            value = cache.get(variable, "")
            if value and not value.endswith("NOTFOUND"):
                requirements.add(value, f"{variable} ({call['cmd']})")


def add_pkg_config_modules(requirements, calls, pkg_config):
    for call in calls:
        if call.get("cmd", "").lower() not in ("pkg_check_modules", "pkg_search_module"):
            continue
        words = ";".join(call["args"][1:]).split(";")
        for module in (re.split(r"[<>=]", word)[0].strip() for word in words if word not in PKG_CONFIG_KEYWORDS):
            found = run([pkg_config, "--path", module]) if module else None
            # A module that is not here was optional (a required one fails the configuration).
            if found and found.returncode == 0:
                requirements.add(found.stdout.strip(), f"pkg-config module {module}")


def add_cmake_files_read(requirements, cmake_files):
    for entry in cmake_files["inputs"]:
        if entry.get("isExternal") or entry.get("isCMake"):
            requirements.add(entry["path"], "CMake file read by the configuration")


def library_file(fragment, compiler):
    """The file that `-lname` links, as the compiler finds it."""
    for suffix in (".so", ".a"):
        found = run([compiler, f"-print-file-name=lib{fragment[2:]}{suffix}"]).stdout.strip()
        if os.path.isabs(found):
            return found
    raise CheckFailed(f"{compiler} finds no library for {fragment}")


def targets_of(codemodel):
    reply = codemodel["reply"]
    for target in codemodel["configurations"][0]["targets"]:
        yield json.loads((reply / target["jsonFile"]).read_text())


def add_target_inputs(requirements, codemodel, compiler):
    """Libraries and include folders of every target; returns the object folders of those that compile."""
    object_dirs = {}
    for target in targets_of(codemodel):
        name = target["name"]
        for group in target.get("compileGroups", []):
            for include in group.get("includes", []):
                requirements.add(include["path"], f"include folder of {name}")
        for fragment in target.get("link", {}).get("commandFragments", []):
            if fragment["role"] != "libraries":
                continue
            text = fragment["fragment"]
            if text.startswith("-l"):
                requirements.add(library_file(text, compiler), f"library {text} of {name}")
            elif os.path.isabs(text):
                requirements.add(text, f"library of {name}")
        if target.get("compileGroups"):
            build_dir = target["paths"]["build"]
            prefix = "" if build_dir == "." else build_dir + "/"
            object_dirs[name] = f"{prefix}CMakeFiles/{name}.dir/"
    return object_dirs


def add_compiled_headers(requirements, build, ninja, object_dirs):
    """The headers that the objects of these targets were compiled from in the given build folder."""
    deps = run([ninja, "-C", str(build), "-t", "deps"])
    if deps.returncode != 0:
        raise CheckFailed(f"ninja -t deps failed in {build}:\n{deps.stderr}")
    target = None
    seen = set()
    for line in deps.stdout.splitlines():
        if line and not line[0].isspace():
            output = line.split(":", 1)[0]
            target = next((name for name, prefix in object_dirs.items() if output.startswith(prefix)), None)
        elif target and line.strip():
            seen.add(target)
            requirements.add(line.strip(), f"header compiled into {target}")
    unbuilt = sorted(set(object_dirs) - seen)
    if unbuilt:
        raise CheckFailed(f"{build} has no compile records for {', '.join(unbuilt)}: build them first")


def alternatives(path):
    """Names under which a package may list a file: itself, its target, its merged-/usr twin."""
    names = [path, os.path.realpath(path)]
    for name in list(names):
        names.append(name[4:] if name.startswith("/usr/") else "/usr" + name)
    return list(dict.fromkeys(names))


def owners(paths):
    """Debian packages that own each path (tried under each of its alternative names)."""
    owned = defaultdict(set)
    pending = {path: alternatives(path) for path in paths}
    while pending:
        names = {names[0]: path for path, names in pending.items()}
        found = {}
        batch = list(names)
        for start in range(0, len(batch), 500):
            listed = run(["dpkg-query", "-S", *batch[start:start + 500]])
            for line in listed.stdout.splitlines():
                packages, _, name = line.rpartition(": ")
                if name in names and not line.startswith("diversion"):
                    found[name] = {package.split(":")[0] for package in packages.split(", ")}
        for name, path in names.items():
            if name in found:
                owned[path] = found[name]
                del pending[path]
            else:
                pending[path] = pending[path][1:]
                if not pending[path]:
                    del pending[path]
    return owned


def check(source, build, cmake):
    wanted = build_set(source)
    brought = installed_on_empty_system(wanted) | on_every_debian_system()
    with tempfile.TemporaryDirectory(prefix="tundrel-build-packages.") as temporary:
        work = Path(temporary)
        calls, api = configure_demo_build(source, work, cmake)
        cache = {entry["name"]: entry["value"] for entry in api["cache"]["entries"]}
        requirements = Requirements([source, build, work])
        requirements.add(os.path.realpath(cmake), "cmake")
        compilers = {toolchain["language"]: toolchain["compiler"]["path"] for toolchain in api["toolchains"]["toolchains"]}
        for language, compiler in compilers.items():
            requirements.add(compiler, f"{language} compiler")
        add_found_programs_and_files(requirements, calls, cache)
        add_pkg_config_modules(requirements, calls, cache["PKG_CONFIG_EXECUTABLE"])
        add_cmake_files_read(requirements, api["cmakeFiles"])
        object_dirs = add_target_inputs(requirements, api["codemodel"], compilers["CXX"])
        add_compiled_headers(requirements, build, cache["CMAKE_MAKE_PROGRAM"], object_dirs)

    owned = owners(requirements.uses)
    problems = defaultdict(list)
    for path, uses in sorted(requirements.uses.items()):
        packages = owned.get(path, set())
        if not packages:
            problems["(no Debian package)"].append((path, uses))
        elif not packages & brought:
            problems[", ".join(sorted(packages))].append((path, uses))
    if problems:
        lines = [f"The `build` set of tools/install-deps.sh ({' '.join(wanted)}) does not bring:"]
        for packages, files in sorted(problems.items()):
            lines.append(f"  {packages}, for:")
            lines += [f"    {path} ({'; '.join(sorted(uses))})" for path, uses in files[:8]]
            if len(files) > 8:
                lines.append(f"    ... and {len(files) - 8} more files")
        raise CheckFailed("\n".join(lines))
    used = set().union(*owned.values())
    print(f"{len(requirements.uses)} files from {len(used)} packages used by a build with the tests off; "
          f"all come with the `build` set ({len(wanted)} packages, {len(brought)} with what they bring "
          "and what every Debian system has)")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    try:
        check(Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve(), sys.argv[3])
    except CheckFailed as failure:
        print(failure, file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
