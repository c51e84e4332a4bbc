"""The Spark and Ray recipes of docs/batch.md, on a plain pandas DataFrame of bytes as the two would hand
it over (Spark's binaryFile columns path and content, Ray's path and bytes)."""

import ast
import json
import os
import re

import pytest

import quillet
from conftest import SOURCE, make_png


def readme_functions():
    """The functions the Python blocks of docs/batch.md define, by name."""
    with open(os.path.join(SOURCE, "docs", "batch.md"), encoding="utf-8") as f:
        blocks = re.findall(r"```python\n(.*?)```", f.read(), re.S)
    functions = {}
    for block in blocks:
        for node in ast.parse(block).body:
            if isinstance(node, ast.FunctionDef):
                namespace = {"pd": pytest.importorskip("pandas")}
                exec(compile(ast.Module([node], []), "docs/batch.md", "exec"), namespace)
                functions[node.name] = namespace[node.name]
    return functions


def test_the_spark_and_ray_recipes_check_a_dataframe_of_bytes():
    pd = pytest.importorskip("pandas")
    functions = readme_functions()
    files = {"good.png": make_png(), "cut.png": make_png()[:-30], "junk.png": b"GIF89a"}
    frame = pd.DataFrame({"path": list(files), "content": list(files.values())})
    out = pd.concat(functions["check_pngs"](iter([frame.iloc[:2], frame.iloc[2:]])), ignore_index=True)
    assert list(out["path"]) == list(files) and list(out["ok"]) == [True, False, False]
    assert out["stop"][0] is None and out["stop"][2] == quillet.check(files["junk.png"]).stop.text
    assert [json.loads(r) for r in out["report"]] == [quillet.check(d, name=n).to_dict() for n, d in files.items()]
    ray_out = functions["check_batch"](frame.rename(columns={"content": "bytes"}), threads=2)
    assert list(ray_out["ok"]) == [True, False, False] and list(ray_out["report"]) == list(out["report"])
