#!/usr/bin/env python3
"""tools/quillet_dask.py against a local run of quillet-cli: a LocalCluster of two worker
processes on loopback checks the corpus, through quillet-cli and through the Python package in
the workers (when it can be imported), once as it is and once with a worker that dies in the
middle of its batch, and the tool's own LocalCluster checks a few files; every result file must
equal `quillet-cli --json` on the same names, byte for byte, and the totals must agree.

    quillet_dask_test.py QUILLET_CLI SOURCE_DIR CORPUS_DIR
"""

import os
import subprocess
import sys
import tempfile
import unittest

CLI, SOURCE, CORPUS = sys.argv[1:4]
TOOL = os.path.join(SOURCE, "tools", "quillet_dask.py")


def local_run(args):
    """quillet-cli --json on the arguments: its output and its totals in the tool's words."""
    proc = subprocess.run([CLI, "--json", "--prompt=yes"] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          check=False)
    totals = [l for l in proc.stderr.decode().splitlines() if l.startswith("quillet-cli: ") and " files, " in l]
    return proc.stdout, proc.returncode, totals[-1].replace("quillet-cli:", "quillet_dask:") if totals else None


def tool_run(args):
    proc = subprocess.run([sys.executable, TOOL] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    return proc.returncode, proc.stderr.decode()


class QuilletDask(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        from distributed import Client, LocalCluster

        cls.tmp = tempfile.TemporaryDirectory(prefix="quillet-dask-")
        cls.cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                   dashboard_address=None)
        cls.client = Client(cls.cluster)
        cls.client.wait_for_workers(2)
        cls.expected, cls.status, cls.totals = local_run(["-r", CORPUS])

    @classmethod
    def tearDownClass(cls):
        cls.client.close()
        cls.cluster.close()
        cls.tmp.cleanup()

    def check_corpus(self, cli, out, engine="cli"):
        status, err = tool_run(["--scheduler", self.cluster.scheduler_address, "--batch", "16", "--cli", cli,
                                "--engine", engine, "--out", out, CORPUS])
        self.assertEqual(status, self.status, err)
        with open(out, "rb") as f:
            self.assertEqual(f.read(), self.expected)
        self.assertIn(self.totals, err.splitlines())

    def test_the_cluster_listens_on_loopback_only(self):
        addresses = [self.cluster.scheduler_address] + list(self.client.scheduler_info()["workers"])
        self.assertEqual(len(addresses), 3)
        for address in addresses:
            self.assertTrue(address.startswith("tcp://127.0.0.1:"), address)

    def test_the_corpus_through_two_workers_equals_a_local_run(self):
        self.assertGreater(self.expected.count(b"\n"), 100)
        self.check_corpus(CLI, os.path.join(self.tmp.name, "corpus.jsonl"))

    def test_the_corpus_through_the_package_in_the_workers_equals_a_local_run(self):
        try:
            import quillet  # noqa: F401  (the workers import it from the same path)
        except ImportError:
            self.skipTest("the Python package is not built")
        # No CLI is there to fall back to: every batch is checked in the workers.
        self.check_corpus("/nonexistent/quillet-cli", os.path.join(self.tmp.name, "package.jsonl"), "package")

    def test_a_worker_that_dies_has_its_batch_run_again(self):
        # The first batch to start kills the worker running it; every other run (and the question
        # the tool asks each worker before, --version) is the real CLI.
        mark = os.path.join(self.tmp.name, "killed")
        killer = os.path.join(self.tmp.name, "killer-cli")
        with open(killer, "w") as f:
            f.write(f'#!/bin/sh\nif [ "$1" != --version ] && mkdir "{mark}" 2>/dev/null; then kill -9 "$PPID"; exit 99; fi\nexec "{CLI}" "$@"\n')
        os.chmod(killer, 0o755)
        self.check_corpus(killer, os.path.join(self.tmp.name, "killed.jsonl"))
        self.assertTrue(os.path.isdir(mark))

    def test_usage_errors_and_a_batch_that_fails_for_good(self):
        out = os.path.join(self.tmp.name, "never.jsonl")
        for args in (["--out", "/nonexistent/folder/x.jsonl", CORPUS], ["--batch", "0", "--out", out, CORPUS], []):
            self.assertEqual(tool_run(args)[0], 64, args)
        status, err = tool_run(["--scheduler", self.cluster.scheduler_address, "--retries", "0", "--engine", "cli",
                                "--cli", "/nonexistent/quillet-cli", "--out", out, CORPUS])
        self.assertEqual(status, 70, err)
        self.assertFalse(os.path.exists(out) or os.path.exists(out + ".partial"))
        # The workers are asked before any batch: one line per reason, no traceback.
        self.assertEqual(err.strip().splitlines(), ["quillet_dask: a worker: cannot run /nonexistent/quillet-cli: "
                                                    "No such file or directory (name quillet-cli with --cli PATH)"])
        # Without a scheduler no cluster is started for a CLI that is not there.
        status, err = tool_run(["--workers", "1", "--engine", "cli", "--cli", "/nonexistent/quillet-cli", "--out", out, CORPUS])
        self.assertEqual((status, err.strip()), (70, "quillet_dask: cannot run /nonexistent/quillet-cli: No such file or "
                                                     "directory (name quillet-cli with --cli PATH)"))

    def test_its_own_local_cluster_with_odd_names(self):
        folder = os.path.join(self.tmp.name, "own")
        os.makedirs(os.path.join(folder, "sub"))
        samples = os.path.join(SOURCE, "samples")
        for i, name in enumerate(sorted(n for n in os.listdir(samples) if n.endswith(".png"))):
            odd = os.path.join(folder, "sub" if i % 2 else "", f" {i} \"{name}\\\n.png")
            with open(os.path.join(samples, name), "rb") as src, open(odd, "wb") as dst:
                dst.write(src.read())
        missing = os.path.join(self.tmp.name, "missing.png")
        out = os.path.join(self.tmp.name, "own.jsonl")
        status, err = tool_run(["--workers", "1", "--batch", "2", "--cli", CLI, "--out", out, folder, missing])
        expected, expected_status, totals = local_run(["-r", folder, missing])
        self.assertEqual(status, expected_status, err)
        with open(out, "rb") as f:
            self.assertEqual(f.read(), expected)
        self.assertIn(totals, err.splitlines())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
