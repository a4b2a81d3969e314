#!/usr/bin/env python3
"""Prints the state of a SLURM job for snakemake's --cluster-status: running, success or
failed. usage: status.py JOBID"""
import subprocess
import sys

RUNNING = {"PENDING", "CONFIGURING", "RUNNING", "COMPLETING", "REQUEUED", "REQUEUE_HOLD",
           "REQUEUE_FED", "RESIZING", "SUSPENDED", "STAGE_OUT", "SIGNALING"}


def state(job):
    """The job's state from the accounting (sacct), or from the controller (scontrol) while
    the accounting does not know the job yet; None when neither answers."""
    try:
        out = subprocess.run(["sacct", "-j", job, "-X", "-n", "-P", "-o", "State"],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
        if out.strip():
            return out.split()[0]  # "CANCELLED by 123" is cancelled
        out = subprocess.run(["scontrol", "show", "job", job], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True).stdout
        for field in out.split():
            if field.startswith("JobState="):
                return field[len("JobState="):]
    except OSError:
        pass
    return None


def main():
    s = state(sys.argv[1])
    if s is None or s in RUNNING:
        print("running")  # not known yet, or a query that failed: ask again later
    elif s == "COMPLETED":
        print("success")
    else:
        print("failed")  # FAILED, TIMEOUT, OUT_OF_MEMORY, CANCELLED, NODE_FAIL, PREEMPTED, ...


if __name__ == "__main__":
    main()
