#!/usr/bin/env python3
"""Writes an XER schedule as Microsoft Project XML (MSPDI) and as P6 XML, for the benchmarks and the tests that
compare the three forms of one schedule. Only what the reader takes is written; the WBS stays flat in MSPDI."""
import argparse
import re
from xml.sax.saxutils import escape

LINK_CODE = {"PR_FF": 0, "PR_FS": 1, "PR_SF": 2, "PR_SS": 3}
# Microsoft Project has no mandatory constraints: they are written as its "must start on" and "must finish on".
CONSTRAINT_CODE = {"CS_ALAP": 1, "CS_MSO": 2, "CS_MEO": 3, "CS_MSOA": 4, "CS_MSOB": 5, "CS_MEOA": 6, "CS_MEOB": 7,
                   "CS_MANDSTART": 2, "CS_MANDFIN": 3}
MSPDI_CONSTRAINT = {"CS_MANDSTART": "CS_MSO", "CS_MANDFIN": "CS_MEO"}
P6_CONSTRAINT = {"CS_MSO": "Start On", "CS_MSOA": "Start On or After", "CS_MSOB": "Start On or Before",
                 "CS_MEO": "Finish On", "CS_MEOA": "Finish On or After", "CS_MEOB": "Finish On or Before",
                 "CS_MANDSTART": "Mandatory Start", "CS_MANDFIN": "Mandatory Finish", "CS_ALAP": "As Late As Possible"}
P6_TYPE = {"TT_Task": "Task Dependent", "TT_Rsrc": "Resource Dependent", "TT_LOE": "Level of Effort",
           "TT_Mile": "Start Milestone", "TT_FinMile": "Finish Milestone", "TT_WBS": "WBS Summary"}
P6_STATUS = {"TK_NotStart": "Not Started", "TK_Active": "In Progress", "TK_Complete": "Completed"}
P6_LINK = {"PR_FS": "Finish to Start", "PR_SS": "Start to Start", "PR_FF": "Finish to Finish",
           "PR_SF": "Start to Finish"}
P6_RSRC = {"RT_Labor": "Labor", "RT_Equip": "Nonlabor", "RT_Mat": "Material"}
DAYS = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"]
P6_LAG_CALENDAR = {"rcal_Predecessor": "Predecessor Activity Calendar", "rcal_Successor": "Successor Activity Calendar",
                   "rcal_24Hour": "24 Hour Calendar", "rcal_ProjDefault": "Project Default Calendar"}
P6_FLOAT_TYPE = {"FT_SF": "Start Float = Late Start - Early Start",
                 "FT_FF": "Finish Float = Late Finish - Early Finish",
                 "FT_Smallest": "Smallest of Start Float and Finish Float"}


def xer_text(path):
    """The text of an XER file: UTF-8 when it decodes as such, else P6's default code page (Windows-1252)."""
    with open(path, "rb") as f:
        data = f.read()
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("cp1252", errors="replace")


def read_xer(path):
    tables, table, columns = {}, None, []
    for line in xer_text(path).replace("\r\n", "\n").split("\n"):
        fields = line.split("\t")
        if fields[0] == "%T":
            table = tables.setdefault(fields[1], [])
        elif fields[0] == "%F":
            columns = fields[1:]
        elif fields[0] == "%R" and table is not None:
            table.append(dict(zip(columns, fields[1:] + [""] * (len(columns) - len(fields) + 1))))
    return tables


def calendar_week(data):
    """The periods of each weekday (Sunday first) and the exception days {serial: periods} of a clndr_data text."""
    def blocks(text, marker):
        # Each marked block runs to the next marker: a day or an exception may hold several periods.
        marks = list(re.finditer(marker, text))
        for i, m in enumerate(marks):
            end = marks[i + 1].start() if i + 1 < len(marks) else len(text)
            yield int(m.group(1)), re.findall(r"s\|(\d\d:\d\d)\|f\|(\d\d:\d\d)", text[m.end():end])

    week = [[] for _ in range(7)]
    for day, periods in blocks(data.split("Exceptions")[0].replace(" ", ""), r"\(0\|\|([1-7])\(\)"):
        week[day - 1] = periods
    exceptions = {}
    if "Exceptions" in data:
        exceptions = dict(blocks(data.split("Exceptions", 1)[1].replace(" ", ""), r"\(d\|(\d+)\)"))
    return week, exceptions


def iso(text):
    return text.replace(" ", "T") + ":00" if text else ""


def serial_date(serial):
    import datetime
    return (datetime.date(1899, 12, 30) + datetime.timedelta(days=serial)).isoformat()


def span(hours):
    return "PT%sH0M0S" % repr(float(hours or 0)).rstrip("0").rstrip(".") if hours not in ("", None) else ""


def el(name, value):
    return "<%s>%s</%s>" % (name, escape(str(value)), name) if value not in ("", None) else ""


def write_mspdi(t, out):
    project = t["PROJECT"][0]
    cal_hours = {c["clndr_id"]: float(c["day_hr_cnt"] or 8) for c in t.get("CALENDAR", [])}
    w = out.write
    w('<?xml version="1.0" encoding="UTF-8"?>\n<Project xmlns="http://schemas.microsoft.com/project">')
    w(el("Title", project["proj_short_name"]) + el("StartDate", iso(project["plan_start_date"])))
    w(el("FinishDate", iso(project["scd_end_date"])) + el("StatusDate", iso(project["last_recalc_date"])))
    w(el("CalendarUID", project["clndr_id"]) + "<MinutesPerDay>480</MinutesPerDay><Calendars>")
    for c in t.get("CALENDAR", []):
        week, exceptions = calendar_week(c["clndr_data"])
        w("<Calendar>" + el("UID", c["clndr_id"]) + el("Name", c["clndr_name"]) + "<IsBaseCalendar>1</IsBaseCalendar>")
        w("<WeekDays>")
        for day, periods in enumerate(week):
            w("<WeekDay>" + el("DayType", day + 1) + el("DayWorking", 1 if periods else 0))
            if periods:
                w("<WorkingTimes>" + "".join("<WorkingTime>%s%s</WorkingTime>" % (
                    el("FromTime", s + ":00"), el("ToTime", f + ":00")) for s, f in periods) + "</WorkingTimes>")
            w("</WeekDay>")
        w("</WeekDays><Exceptions>")
        for serial, periods in sorted(exceptions.items()):
            day = serial_date(serial)
            w("<Exception><TimePeriod>%s%s</TimePeriod><Type>1</Type>%s" % (
                el("FromDate", day + "T00:00:00"), el("ToDate", day + "T23:59:00"), el("DayWorking", 1 if periods else 0)))
            if periods:
                w("<WorkingTimes>" + "".join("<WorkingTime>%s%s</WorkingTime>" % (
                    el("FromTime", s + ":00"), el("ToTime", f + ":00")) for s, f in periods) + "</WorkingTimes>")
            w("</Exception>")
        w("</Exceptions></Calendar>")
    w("</Calendars><Tasks>")
    links = {}
    for r in t.get("TASKPRED", []):
        links.setdefault(r["task_id"], []).append(r)
    for a in t.get("TASK", []):
        status = a["status_code"]
        percent = 100 if status == "TK_Complete" else (a["phys_complete_pct"] or 0) if status == "TK_Active" else 0
        w("<Task>" + el("UID", a["task_id"]) + el("Name", a["task_name"]) + "<OutlineLevel>1</OutlineLevel>")
        w(el("Milestone", 1 if a["task_type"] in ("TT_Mile", "TT_FinMile") else 0))
        w(el("Duration", span(a["target_drtn_hr_cnt"])) + "<DurationFormat>7</DurationFormat>")
        w(el("RemainingDuration", span(a["remain_drtn_hr_cnt"])) + el("PercentComplete", percent))
        w(el("ActualStart", iso(a["act_start_date"])) + el("ActualFinish", iso(a["act_end_date"])))
        w(el("Start", iso(a["target_start_date"])) + el("Finish", iso(a["target_end_date"])))
        w(el("EarlyStart", iso(a["early_start_date"])) + el("EarlyFinish", iso(a["early_end_date"])))
        w(el("LateStart", iso(a["late_start_date"])) + el("LateFinish", iso(a["late_end_date"])))
        if a["total_float_hr_cnt"] != "":
            w(el("TotalSlack", round(float(a["total_float_hr_cnt"]) * 600)))
        w(el("ConstraintType", CONSTRAINT_CODE.get(a["cstr_type"], 0)) + el("ConstraintDate", iso(a["cstr_date"])))
        w(el("CalendarUID", a["clndr_id"]))
        for r in links.get(a["task_id"], []):
            w("<PredecessorLink>%s%s%s<LagFormat>5</LagFormat></PredecessorLink>" % (
                el("PredecessorUID", r["pred_task_id"]), el("Type", LINK_CODE.get(r["pred_type"], 1)),
                el("LinkLag", round(float(r["lag_hr_cnt"] or 0) * 600))))
        w("</Task>\n")
    w("</Tasks><Resources>")
    for r in t.get("RSRC", []):
        kind = {"RT_Labor": 1, "RT_Mat": 0}.get(r["rsrc_type"], 2)
        w("<Resource>%s%s%s%s</Resource>" % (el("UID", r["rsrc_id"]), el("Name", r["rsrc_name"]),
                                             el("Initials", r["rsrc_short_name"]), el("Type", kind)))
    w("</Resources><Assignments>")
    for r in t.get("TASKRSRC", []):
        cost = round(float(r["target_cost"]) * 100) if r["target_cost"] else ""
        w("<Assignment>%s%s%s%s%s%s%s</Assignment>\n" % (
            el("UID", r["taskrsrc_id"]), el("TaskUID", r["task_id"]), el("ResourceUID", r["rsrc_id"]),
            el("Work", span(r["target_qty"])), el("Cost", cost), el("Start", iso(r["target_start_date"])),
            el("Finish", iso(r["target_end_date"]))))
    w("</Assignments></Project>\n")


def write_p6(t, out):
    w = out.write
    w('<?xml version="1.0" encoding="UTF-8"?>\n<APIBusinessObjects '
      'xmlns="http://xmlns.oracle.com/Primavera/P6Professional/V20.12/API/BusinessObjects">')
    for c in t.get("CALENDAR", []):
        week, exceptions = calendar_week(c["clndr_data"])
        w("<Calendar>" + el("ObjectId", c["clndr_id"]) + el("Name", c["clndr_name"]))
        w(el("IsDefault", 1 if c["default_flag"] == "Y" else 0) + el("HoursPerDay", c["day_hr_cnt"]))
        w(el("HoursPerWeek", c["week_hr_cnt"]) + "<StandardWorkWeek>")

        def times(periods):
            return "".join("<WorkTime>%s%s</WorkTime>" % (el("Start", s + ":00"), el("Finish", last_minute(f)))
                           for s, f in periods)
        for day, periods in enumerate(week):
            w("<StandardWorkHours>" + el("DayOfWeek", DAYS[day]) + times(periods) + "</StandardWorkHours>")
        w("</StandardWorkWeek><HolidayOrExceptions>")
        for serial, periods in sorted(exceptions.items()):
            w("<HolidayOrException>" + el("Date", serial_date(serial) + "T00:00:00") + times(periods) +
              "</HolidayOrException>")
        w("</HolidayOrExceptions></Calendar>\n")
    for p in t["PROJECT"]:
        w("<Project>" + el("ObjectId", p["proj_id"]) + el("Id", p["proj_short_name"]))
        w(el("ActivityDefaultCalendarObjectId", p["clndr_id"]) + el("DataDate", iso(p["last_recalc_date"])))
        w(el("PlannedStartDate", iso(p["plan_start_date"])) + el("MustFinishByDate", iso(p["plan_end_date"])))
        w(el("ScheduledFinishDate", iso(p["scd_end_date"])))
        for o in t.get("SCHEDOPTIONS", []):
            if o["proj_id"] == p["proj_id"]:
                flag = {"Y": 1, "N": 0}
                sequence = ("Progress Override" if o.get("sched_progress_override") == "Y" else
                            "Retained Logic" if o.get("sched_retained_logic") == "Y" else "Actual Dates")
                w("<ScheduleOptions>" + el("ProjectObjectId", p["proj_id"]) +
                  el("OutOfSequenceScheduleType", sequence) +
                  el("StartToStartLagCalculationType",
                     "Early Start" if o.get("sched_lag_early_start_flag") == "Y" else "Actual Start") +
                  el("RelationshipLagCalendar", P6_LAG_CALENDAR.get(o.get("sched_calendar_on_relationship_lag"), "")) +
                  el("ComputeTotalFloatType", P6_FLOAT_TYPE.get(o.get("sched_float_type"), "")) +
                  el("UseExpectedFinishDates", flag.get(o.get("sched_use_expect_end_flag"), "")) +
                  el("MakeOpenEndedActivitiesCritical", flag.get(o.get("sched_open_critical_flag"), "")) +
                  el("CalculateFloatBasedOnFinishDate",
                     flag.get(o.get("sched_use_project_end_date_for_float"), "")) + "</ScheduleOptions>\n")
        for b in t.get("PROJWBS", []):
            if b["proj_id"] == p["proj_id"]:
                w("<WBS>%s%s%s%s%s</WBS>\n" % (el("ObjectId", b["wbs_id"]), el("ProjectObjectId", b["proj_id"]),
                                              el("ParentObjectId", b["parent_wbs_id"]), el("Code", b["wbs_short_name"]),
                                              el("Name", b["wbs_name"])))
        for a in t.get("TASK", []):
            if a["proj_id"] != p["proj_id"]:
                continue
            pct = float(a["phys_complete_pct"]) / 100 if a["phys_complete_pct"] else ""
            w("<Activity>" + el("ObjectId", a["task_id"]) + el("Id", a["task_code"]) + el("Name", a["task_name"]))
            w(el("ProjectObjectId", a["proj_id"]) + el("WBSObjectId", a["wbs_id"]) + el("CalendarObjectId", a["clndr_id"]))
            w(el("Type", P6_TYPE.get(a["task_type"], "")) + el("Status", P6_STATUS.get(a["status_code"], "")))
            w(el("PhysicalPercentComplete", pct) + el("TotalFloat", a["total_float_hr_cnt"]))
            w(el("FreeFloat", a["free_float_hr_cnt"]) + el("RemainingDuration", a["remain_drtn_hr_cnt"]))
            w(el("PlannedDuration", a["target_drtn_hr_cnt"]) + el("PlannedLaborUnits", a["target_work_qty"]))
            for name, column in (("ActualStartDate", "act_start_date"), ("ActualFinishDate", "act_end_date"),
                                 ("EarlyStartDate", "early_start_date"), ("EarlyFinishDate", "early_end_date"),
                                 ("LateStartDate", "late_start_date"), ("LateFinishDate", "late_end_date"),
                                 ("PlannedStartDate", "target_start_date"), ("PlannedFinishDate", "target_end_date"),
                                 ("PrimaryConstraintDate", "cstr_date"), ("ExpectedFinishDate", "expect_end_date"),
                                 ("RemainingEarlyStartDate", "restart_date"),
                                 ("RemainingEarlyFinishDate", "reend_date")):
                w(el(name, iso(a.get(column, ""))))
            w(el("PrimaryConstraintType", P6_CONSTRAINT.get(a["cstr_type"], "")) + "</Activity>\n")
        w("</Project>\n")
    for r in t.get("TASKPRED", []):
        w("<Relationship>%s%s%s%s%s</Relationship>\n" % (
            el("ObjectId", r["task_pred_id"]), el("PredecessorActivityObjectId", r["pred_task_id"]),
            el("SuccessorActivityObjectId", r["task_id"]), el("Type", P6_LINK.get(r["pred_type"], "")),
            el("Lag", r["lag_hr_cnt"])))
    for r in t.get("RSRC", []):
        w("<Resource>%s%s%s%s</Resource>" % (el("ObjectId", r["rsrc_id"]), el("Name", r["rsrc_name"]),
                                             el("Id", r["rsrc_short_name"]), el("ResourceType", P6_RSRC.get(r["rsrc_type"], ""))))
    for r in t.get("TASKRSRC", []):
        w("<ResourceAssignment>%s%s%s%s%s%s%s%s%s</ResourceAssignment>\n" % (
            el("ObjectId", r["taskrsrc_id"]), el("ActivityObjectId", r["task_id"]), el("ProjectObjectId", r["proj_id"]),
            el("ResourceObjectId", r["rsrc_id"]), el("ResourceType", P6_RSRC.get(r["rsrc_type"], "")),
            el("PlannedUnits", r["target_qty"]), el("PlannedCost", r["target_cost"]),
            el("PlannedStartDate", iso(r["target_start_date"])), el("PlannedFinishDate", iso(r["target_end_date"]))))
    w("</APIBusinessObjects>\n")


def last_minute(finish):
    hours, minutes = int(finish[:2]), int(finish[3:5])
    total = (hours * 60 + minutes - 1) % (24 * 60)
    return "%02d:%02d:00" % (total // 60, total % 60)


def write_mspdi_view(path, out):
    """The XER as Microsoft Project XML can hold it, for comparing the analyses of the two forms: activity codes are
    the activities' ids (MSPDI tasks have only their UID); levels of effort, WBS summaries and resource-dependent
    activities are plain tasks; a milestone is a start milestone without predecessors and a finish milestone with
    them; mandatory constraints are "must" constraints; relationships to activities outside the file are gone, and
    the rest are listed by successor in activity order (MSPDI keeps each task's predecessor links inside the task)."""
    tables = read_xer(path)
    ids = {a["task_id"] for a in tables.get("TASK", [])}
    kept = [r for r in tables.get("TASKPRED", []) if r["task_id"] in ids and r["pred_task_id"] in ids]
    has_pred = {r["task_id"] for r in kept}
    order = {a["task_id"]: i for i, a in enumerate(tables.get("TASK", []))}
    table, columns, links = None, [], []
    for line in xer_text(path).replace("\r\n", "\n").split("\n"):
        fields = line.split("\t")
        if table == "TASKPRED" and fields[0] != "%R" and links:
            links.sort(key=lambda link: order[link[0]])  # stable: file order within one successor
            out.write("".join(text + "\n" for _, text in links))
            links = []
        if fields[0] == "%T":
            table = fields[1]
        elif fields[0] == "%F":
            columns = fields[1:]
        elif fields[0] == "%R" and table == "TASKPRED":
            row = dict(zip(columns, fields[1:]))
            if row["task_id"] in ids and row["pred_task_id"] in ids:
                links.append((row["task_id"], line))
            continue
        elif fields[0] == "%R" and table == "TASK":
            row = dict(zip(columns, fields[1:]))
            fields[1 + columns.index("task_code")] = row["task_id"]
            kind = row["task_type"]
            if kind in ("TT_Mile", "TT_FinMile"):
                kind = "TT_FinMile" if row["task_id"] in has_pred else "TT_Mile"
            else:
                kind = "TT_Task"
            fields[1 + columns.index("task_type")] = kind
            for column in ("cstr_type", "cstr_type2"):
                if column in columns:
                    at = 1 + columns.index(column)
                    fields[at] = MSPDI_CONSTRAINT.get(fields[at], fields[at])
            line = "\t".join(fields)
        out.write(line + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("xer")
    parser.add_argument("--mspdi", help="the Microsoft Project XML file to write")
    parser.add_argument("--p6xml", help="the P6 XML file to write")
    parser.add_argument("--mspdi-view", help="the XER as Microsoft Project XML can hold it, to write")
    args = parser.parse_args()
    tables = read_xer(args.xer)
    if args.mspdi_view:
        with open(args.mspdi_view, "w", encoding="utf-8") as out:
            write_mspdi_view(args.xer, out)
    if args.mspdi:
        with open(args.mspdi, "w", encoding="utf-8") as out:
            write_mspdi(tables, out)
    if args.p6xml:
        with open(args.p6xml, "w", encoding="utf-8") as out:
            write_p6(tables, out)


if __name__ == "__main__":
    main()
