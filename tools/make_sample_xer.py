#!/usr/bin/env python3
"""Write examples/sample-project.xer, the sample schedule that ships with Corvalith.

A small design-and-build job (a two-storey office building) statused at 2026-03-02, laid out as a P6 22.12 XER
export: CR LF line ends, Windows-1252 text. The dates come from day-based critical path passes over a 5 x 8 h and
a 6 x 10 h calendar with holidays: a baseline pass from the notice to proceed gives the target dates, an as-built
pass over the work started so far gives the actuals, and a forward and backward pass from the data date gives
early and late dates and float. Faults are planted on purpose so that every analysis has something to show: a
mandatory finish causing negative float, an open start and an open end, a lead, lags, long activities,
unresourced work and activities finishing later than their baseline.

Usage: python3 tools/make_sample_xer.py [OUTPUT]. Standard library only; the output is byte-for-byte repeatable.
"""
import base64
import bisect
import datetime as dt
import hashlib
import sys
from pathlib import Path

D = dt.date
NTP = D(2025, 12, 1)
DATA_DATE = D(2026, 3, 2)
PROJ_ID, TRADE_TYPE_ID, STAMP = 4620, 1742, "2025-11-18 09:30"
HOLIDAYS = [D.fromisoformat(day) for day in (  # Christmas shutdowns and public holidays
    "2025-12-24 2025-12-25 2025-12-26 2025-12-29 2025-12-30 2025-12-31 2026-01-01 2026-01-02 2026-04-03 2026-04-06 "
    "2026-05-04 2026-05-25 2026-08-31 2026-12-24 2026-12-25 2026-12-28 2026-12-29 2026-12-30 2026-12-31 2027-01-01"
).split()]


class Calendar:
    """Working days of one calendar. A point in time is (date, 0) for the start of a day's work or (date, 1) for
    its end. Positions count working days: start position i is the start of days[i], end position j the end of
    days[j - 1], so a task of n days that starts at position i finishes at position i + n."""

    def __init__(self, clndr_id, name, hours, weekdays, periods, default):
        self.clndr_id, self.name, self.hours, self.default = clndr_id, name, hours, default
        self.weekdays, self.periods = weekdays, periods
        self.days, day = [], D(2025, 9, 1)
        while day < D(2028, 1, 1):
            if day.weekday() in weekdays and day not in HOLIDAYS:
                self.days.append(day)
            day += dt.timedelta(days=1)

    def time(self, pos, kind):
        return (self.days[pos], 0) if kind == 0 else (self.days[pos - 1], 1)

    def earliest(self, t, kind):
        """First position of the given kind at or after point t."""
        if kind == 1:
            return bisect.bisect_left(self.days, t[0]) + 1
        return (bisect.bisect_left if t[1] == 0 else bisect.bisect_right)(self.days, t[0])

    def latest(self, t, kind):
        """Last position of the given kind at or before point t."""
        if kind == 0:
            return bisect.bisect_right(self.days, t[0]) - 1
        return (bisect.bisect_right if t[1] == 1 else bisect.bisect_left)(self.days, t[0])

    def text(self, pos, kind):
        day, k = self.time(pos, kind)
        return f"{day:%Y-%m-%d} {self.periods[0][0] if k == 0 else self.periods[-1][1]}"

    def clndr_data(self):
        """The calendar in P6's nested text form, lines separated by two DEL characters as P6 writes them."""
        nl, out = "\x7f\x7f", "(0||CalendarData()(\x7f\x7f  (0||DaysOfWeek()("
        for p6_day in range(1, 8):  # P6 numbers the days Sunday = 1 .. Saturday = 7
            if (p6_day + 5) % 7 in self.weekdays:
                out += nl + f"    (0||{p6_day}()(" + "".join(
                    nl + f"      (0||{i}(s|{s}|f|{f})())" for i, (s, f) in enumerate(self.periods)) + "))"
            else:
                out += nl + f"    (0||{p6_day}()())"
        out += "))" + nl + "  (0||VIEW(ShowTotal|Y)())" + nl + "  (0||Exceptions()("
        for i, day in enumerate(HOLIDAYS):
            out += nl + f"    (0||{i}(d|{(day - D(1899, 12, 30)).days})())"
        return out + "))))"


CAL = {5: Calendar(710, "Standard 5 Day Workweek (8 h)", 8, {0, 1, 2, 3, 4}, [("08:00", "12:00"), ("13:00", "17:00")],
                   True),
       6: Calendar(711, "Site Works 6 Day x 10 h", 10, {0, 1, 2, 3, 4, 5}, [("07:00", "12:00"), ("13:00", "18:00")],
                   False)}

WBS = [  # short name, parent, name
    ("MIL", "", "Key Milestones"), ("GEN", "", "General Requirements"), ("PRE", "", "Preconstruction"),
    ("DES", "PRE", "Design & Approvals"), ("PROC", "PRE", "Procurement"), ("SUB", "", "Substructure"),
    ("SITE", "SUB", "Site Preparation & Earthworks"), ("FDN", "SUB", "Piling & Foundations"),
    ("SUP", "", "Superstructure"), ("FRM", "SUP", "Structural Frame"), ("ROOF", "SUP", "Roof"),
    ("ENV", "", "Building Envelope – Façade & Windows"), ("MEP", "", "Mechanical & Electrical Services"),
    ("FIN", "", "Internal Finishes"), ("FIN.GF", "FIN", "Ground Floor Fit-Out (1,250 m²)"),
    ("FIN.FF", "FIN", "First Floor Fit-Out (1,150 m²)"), ("EXT", "", "External Works"),
    ("COM", "", "Testing, Commissioning & Handover")]

RESOURCES = [  # key, name, type, rate per unit (EUR)
    ("LAB", "General Labourers", "RT_Labor", 42.0), ("CONC", "Concrete & Formwork Crew", "RT_Labor", 55.0),
    ("STL", "Steel Erection Crew", "RT_Labor", 68.0), ("ENV", "Façade & Roofing Crew", "RT_Labor", 58.0),
    ("FIN", "Drylining & Finishes Crew", "RT_Labor", 46.0), ("MECH", "Mechanical Fitters", "RT_Labor", 62.0),
    ("ELEC", "Electricians", "RT_Labor", 60.0), ("EXC", "Excavator 20 t with Operator", "RT_Equip", 95.0),
    ("CRN", "Mobile Crane 60 t", "RT_Equip", 185.0), ("RMC", "Ready-Mix Concrete C30/37 (m³)", "RT_Mat", 138.0)]

TRADES = {"General Conditions": "GC", "Design": "DES", "Procurement": "PROC", "Civil": "CIV", "Structural": "STR",
          "Architectural": "ARCH", "Mechanical": "MECH", "Electrical": "ELEC", "Commissioning": "COMM"}

# WBS | code | name | calendar | type (T task, SM start / FM finish milestone, LOE) | days | trade | predecessors
# (code, code:SS+3, code:FS-2 ...) | resources (crew size: KEY*n, material quantity: KEY=n)
ACTIVITIES = """
MIL|M1000|Notice to Proceed|5|SM|0|General Conditions||
MIL|M1020|Substructure Complete|6|FM|0|Civil|A3160|
MIL|M1030|Frame Topped Out|6|FM|0|Structural|A4060 A4030 A4050|
MIL|M1040|Building Watertight|5|FM|0|Architectural|A5060 A4130 A4110|
MIL|M1050|Permanent Power On|5|FM|0|Electrical|A6060|
MIL|M1060|Practical Completion|5|FM|0|General Conditions|A9050 A9060 A9070 A8020 A8050 A8060|
MIL|M1070|Contract Completion – Handover to Client|5|FM|0|General Conditions|A1030|
GEN|A1000|Project Management & Site Supervision|5|LOE|0|General Conditions|M1000:SS|
GEN|A1010|Site Establishment – Welfare, Hoarding & Temporary Services|6|T|8|General Conditions|M1000|LAB*4 CRN*0.25
GEN|A1020|Site Running Costs – Security, Welfare & Temporary Power|6|LOE|0|General Conditions|A1010:SS|
GEN|A1030|Demobilise Site Compound|5|T|5|General Conditions|M1060|LAB*4 CRN*0.25
DES|A2000|Structural Detailed Design (Stage 4)|5|T|25|Design|M1000|
DES|A2010|MEP Services Detailed Design|5|T|30|Design|M1000|
DES|A2020|Fire Strategy & Fire Engineering Design|5|T|20|Design|A2010:SS+10|
DES|A2025|Fire Engineer Review of MEP Layouts|5|T|4|Design|A2010|
DES|A2030|Submit Fire Strategy to Building Control|5|T|2|Design|A2020 A2025|
DES|A2040|Building Control Approval – Fire Strategy|5|T|20|Design|A2030|
DES|A2050|Structural Steel Shop Drawings & Approval|5|T|15|Design|A2000 A2100|
DES|A2060|Curtain Wall Submittals & Approval|5|T|20|Design|A2120|
PROC|A2100|Award Structural Steel Subcontract|5|T|5|Procurement|A2000|
PROC|A2110|Fabricate & Deliver Structural Steel|5|T|35|Procurement|A2050|
PROC|A2120|Award Curtain Wall Subcontract|5|T|5|Procurement|A2000|
PROC|A2140|Fabricate & Deliver Curtain Wall Units|5|T|40|Procurement|A2060|
PROC|A2150|Procure LV Switchgear & Main Panel (Long Lead)|5|T|50|Procurement|A2010|
PROC|A2160|Procure AHUs & Chillers|5|T|40|Procurement|A2040|
PROC|A2170|Procure Passenger Lift (Long Lead)|5|T|60|Procurement|A2010|
SITE|A3000|Site Clearance & Demolition of Existing Sheds|6|T|8|Civil|A1010|LAB*4 EXC*1
SITE|A3010|Topsoil Strip & Bulk Excavation|6|T|12|Civil|A3000|LAB*2 EXC*2
SITE|A3020|Underground Drainage & Storm Water Attenuation|6|T|15|Civil|A3010|LAB*4 EXC*1
SITE|A3030|Utility Diversions – Water Line & Telecoms|6|T|10|Civil|A3000|LAB*3 EXC*1
FDN|A3100|Piling Mat & Rig Mobilisation|6|T|4|Civil|A3010 A3030|LAB*2 EXC*1
FDN|A3110|CFA Piling – 86 nr 450 mm Piles|6|T|30|Civil|A3100|LAB*5 EXC*0.5 RMC=165
FDN|A3120|Pile Cap & Ground Beam Excavation|6|T|10|Civil|A3110:SS+8|LAB*3 EXC*1
FDN|A3130|Pile Caps & Ground Beams – Form, Fix & Pour|6|T|30|Civil|A3120:SS+4 A3110:FF+5|CONC*8 LAB*2 RMC=310
FDN|A3140|Lift Pit & Sump Construction|6|T|8|Civil|A3120|CONC*4 RMC=40
FDN|A3150|Sub-base & DPM to Ground Floor Slab|6|T|6|Civil|A3130 A3020 A3140|LAB*4 EXC*1
FDN|A3160|Pour Ground Floor Slab (1,250 m²)|6|T|6|Civil|A3150|CONC*10 LAB*2 RMC=190
FRM|A4000|RC Columns & Core Walls – Ground Floor|6|T|15|Structural|M1020|CONC*8 CRN*0.5 RMC=95
FRM|A4010|First Floor Slab – Formwork & Rebar|6|T|15|Structural|A4000:SS+8|CONC*10 CRN*0.3
FRM|A4020|Pour First Floor Slab (1,150 m²)|6|T|2|Structural|A4010|CONC*12 LAB*2 RMC=260
FRM|A4030|Strike Formwork & Back-Propping|6|T|6|Structural|A4020:FS+7|CONC*4 LAB*2
FRM|A4040|Erect Steel Roof Structure & Purlins|6|T|12|Structural|A4020 A2110|STL*6 CRN*1
FRM|A4050|Steel Staircases & Balustrades|6|T|8|Structural|A4030|STL*3 CRN*0.25
FRM|A4060|Roof Deck & Grout Base Plates|6|T|6|Structural|A4040|STL*4 CRN*0.5
ROOF|A4100|Roof Insulation & Vapour Control Layer|5|T|8|Architectural|A4060:FS-2|ENV*4
ROOF|A4110|Single-Ply Roof Membrane|5|T|10|Architectural|A4100 A4120|ENV*4
ROOF|A4120|Rooftop Plant Supports & Upstands|5|T|5|Structural|A4060|STL*2
ROOF|A4130|Rainwater Outlets, Gutters & Downpipes|5|T|5|Architectural|A4110|ENV*2
ENV|A5000|Blockwork Inner Leaf – Ground Floor|5|T|15|Architectural|A4000|FIN*6 LAB*2
ENV|A5010|Blockwork Inner Leaf – First Floor|5|T|15|Architectural|A5000 A4050|FIN*6 LAB*2
ENV|A5020|Install Curtain Wall – South & East Elevations|5|T|20|Architectural|A2140 A4030|ENV*6 CRN*0.5
ENV|A5030|Install Curtain Wall – North & West Elevations|5|T|18|Architectural|A5020|ENV*6 CRN*0.5
ENV|A5040|Rainscreen Cladding & Brick Slips|5|T|25|Architectural|A5010 M1030|ENV*5
ENV|A5050|Entrance Doors, Windows & Glazed Screens|5|T|10|Architectural|A5030|ENV*3 FIN*1
ENV|A5060|Sealants & Façade Water Test|5|T|5|Architectural|A5050 A5040 A5030|ENV*2
MEP|A6010|MEP First Fix – Ground Floor|5|T|30|Mechanical|A4030 A2010|MECH*4 ELEC*4
MEP|A6020|MEP First Fix – First Floor|5|T|30|Mechanical|A6010:SS+10 A5010|MECH*4 ELEC*4
MEP|A6030|Install AHUs & Chillers on Roof|5|T|10|Mechanical|A2160 A4120 A4110|MECH*4 CRN*0.5
MEP|A6040|Ductwork & Pipework Installation|5|T|40|Mechanical|A6010:SS|MECH*5
MEP|A6050|Install LV Switchgear & Distribution Boards|5|T|8|Electrical|A2150 A6070:SS|ELEC*4
MEP|A6060|Utility Power Connection (by DNO)|5|T|3|Electrical|A6050|
MEP|A6070|Cable Tray, Containment & Pull Wire|5|T|25|Electrical|A6010|ELEC*6
MEP|A6080|Fire Alarm & Detection Installation|5|T|15|Electrical|A2040 A6070|ELEC*3
MEP|A6090|Lighting & Small Power Second Fix|5|T|20|Electrical|A7020 A7120:FF A6070|ELEC*6
MEP|A6100|Plumbing & Sanitaryware Second Fix|5|T|12|Mechanical|A7200|MECH*3
MEP|A6110|Passenger Lift Installation|5|T|20|Mechanical|A2170 M1030|MECH*2
MEP|A6120|BMS & Controls Installation|5|T|15|Electrical|A6030 A6040:SS|ELEC*2 MECH*1
FIN.GF|A7000|Drylining & Partitions – Ground Floor|5|T|15|Architectural|A6010 M1040|FIN*8
FIN.GF|A7010|Tape & Joint and Plaster Skim – Ground Floor|5|T|10|Architectural|A7000:SS+5|FIN*5
FIN.GF|A7020|Suspended Ceilings – Ground Floor|5|T|12|Architectural|A7010:FF A6010|FIN*6
FIN.GF|A7030|Raised Access Floor – Ground Floor|5|T|8|Architectural|A7020|FIN*4
FIN.GF|A7040|Painting & Decoration – Ground Floor|5|T|10|Architectural|A7010 A7020:SS|FIN*6
FIN.GF|A7050|Carpet & Vinyl Floor Finishes – Ground Floor|5|T|8|Architectural|A7040 A7030|FIN*4
FIN.GF|A7060|Joinery, Doors & Ironmongery – Ground Floor|5|T|10|Architectural|A7040:SS|FIN*4
FIN.FF|A7100|Drylining & Partitions – First Floor|5|T|15|Architectural|A6020 A7000|FIN*8
FIN.FF|A7110|Tape & Joint and Plaster Skim – First Floor|5|T|10|Architectural|A7100:SS+5|FIN*5
FIN.FF|A7120|Suspended Ceilings – First Floor|5|T|12|Architectural|A7110:FF A6020 A6040 A6080|FIN*6
FIN.FF|A7130|Raised Access Floor – First Floor|5|T|8|Architectural|A7120|FIN*4
FIN.FF|A7140|Painting & Decoration – First Floor|5|T|10|Architectural|A7110 A7120:SS|FIN*6
FIN.FF|A7150|Carpet & Vinyl Floor Finishes – First Floor|5|T|8|Architectural|A7140 A7130|FIN*4
FIN.FF|A7160|Joinery, Doors & Ironmongery – First Floor|5|T|10|Architectural|A7140:SS|FIN*4
FIN|A7200|Toilet Fit-Out & Wall Tiling – Both Floors|5|T|15|Architectural|A7010 A7110|FIN*4 MECH*1
FIN|A7210|Reception & Feature Staircase Finishes|5|T|12|Architectural|A4050 A7040|FIN*4
FIN|A7220|Final Builders' Clean|5|T|5|General Conditions|A7050 A7150 A7060 A7160 A6090 A6100 A7210|LAB*8
EXT|A8000|External Drainage Connections & Service Trenches|6|T|10|Civil|M1040 A6060|LAB*4 EXC*1
EXT|A8010|Car Park Sub-base & Kerbs|6|T|15|Civil|A8000|LAB*4 EXC*2
EXT|A8020|Asphalt Paving to Car Park (2,600 m²)|6|T|5|Civil|A8010|LAB*6 EXC*1
EXT|A8030|Footpaths & Hard Landscaping|6|T|8|Civil|A8010|LAB*4
EXT|A8040|Soft Landscaping & Planting|6|T|10|Civil|A8030|LAB*4
EXT|A8050|Boundary Fencing & Gates|6|T|8|Civil|A8010|LAB*3
EXT|A8060|Site Signage & Line Marking|6|T|3|Civil||LAB*2
COM|A9000|Commission HVAC & Chillers|5|T|20|Commissioning|A6040 A6030 M1050 A6120|MECH*3
COM|A9010|Test & Inspect Electrical Installation (Megger)|5|T|8|Commissioning|A6090 M1050|ELEC*3
COM|A9020|Fire Alarm Cause & Effect Testing|5|T|4|Commissioning|A6080 A9010:SS|ELEC*2
COM|A9030|Lift Testing & LOLER Certification|5|T|3|Commissioning|A6110 M1050|
COM|A9040|BMS Integration & Functional Testing|5|T|12|Commissioning|A9000 A6120|ELEC*1 MECH*1
COM|A9050|Building Control Final Inspection|5|T|2|Commissioning|A9020 A9030 A7220|
COM|A9060|Snagging & Defects Rectification|5|T|10|General Conditions|A7220 A9040|FIN*6 LAB*2
COM|A9070|O&M Manuals, As-Built Drawings & Client Training|5|T|10|Commissioning|A9040:SS|
"""
LOE_FINISH = {"A1000": "M1060", "A1020": "A1030"}  # level-of-effort activities end with these (FF)
CONSTRAINTS = {"A2030": ("CS_MANDFIN", D(2026, 3, 6)), "A6060": ("CS_MSOA", D(2026, 8, 10)),
               "A6110": ("CS_MSOA", D(2026, 9, 7))}
# Work started by the data date: code -> (actual days, days started late, remaining days or None when complete).
PROGRESS = {
    "M1000": (0, 0, None), "A1010": (9, 0, None), "A2000": (27, 0, None), "A2010": (34, 0, None),
    "A2100": (7, 2, None), "A2120": (6, 3, None), "A2050": (18, 1, None), "A3000": (8, 1, None),
    "A3010": (13, 0, None), "A3030": (11, 2, None), "A3020": (17, 0, None), "A3100": (4, 0, None),
    "A3110": (31, 0, None), "A3120": (10, 0, None), "A3140": (9, 0, None), "A3130": (0, 0, 4),
    "A2020": (0, 4, 8), "A2060": (0, 2, 4), "A2110": (0, 0, 25), "A2150": (0, 10, 45), "A2170": (0, 4, 45)}


class Activity:
    def __init__(self, row, index):
        wbs, self.code, self.name, cal, self.type, days, self.trade, preds, rsrc = row.split("|")
        self.wbs, self.cal, self.index, self.dur, self.preds, self.succs = wbs, CAL[int(cal)], index, int(days), [], []
        self.skind = 1 if self.type == "FM" else 0  # kind of point (start or end of day) it starts at
        self.fkind = 0 if self.type == "SM" else 1  # and finishes at
        self.pred_text, self.rsrc_text = preds.split(), rsrc.split()
        self.cstr, self.cstr_date = CONSTRAINTS.get(self.code, ("", None))
        self.actual_days, self.late_days, self.remaining = PROGRESS.get(self.code, (0, 0, 0))
        self.status = ("TK_NotStart" if self.code not in PROGRESS else
                       "TK_Complete" if self.remaining is None else "TK_Active")


def load_network():
    acts = [Activity(row, i) for i, row in enumerate(ACTIVITIES.strip().splitlines())]
    by_code = {a.code: a for a in acts}
    links = [(by_code[t.partition(":")[0]], a, t.partition(":")[2]) for a in acts for t in a.pred_text]
    links += [(by_code[loe], by_code[finish], "FF") for loe, finish in LOE_FINISH.items()]
    for pred, succ, rel in links:
        rtype, lag = rel[:2] or "FS", int(rel[2:] or 0)
        succ.preds.append((pred, rtype, lag))
        pred.succs.append((succ, rtype, lag))
    return acts


def topological(acts):
    """Activities in logic order (level of effort left out), ties kept in listing order."""
    network = [a for a in acts if a.type != "LOE"]
    waiting = {a.code: sum(1 for p, _, _ in a.preds if p.type != "LOE") for a in network}
    ready, order = [a for a in network if waiting[a.code] == 0], []
    while ready:
        a = ready.pop(0)
        order.append(a)
        for s in (s for s, _, _ in a.succs if s.type != "LOE"):
            waiting[s.code] -= 1
            if waiting[s.code] == 0:
                ready = sorted(ready + [s], key=lambda x: x.index)
    assert len(order) == len(network), "logic loop"
    return order


def forward(order, pos, start, durations, skip=(), delays=None, mandatory=True):
    """Early start and finish positions; relationship lags count in the predecessor's calendar."""
    for a in (a for a in order if a.code not in skip):
        cal, dur = a.cal, durations(a)
        es = cal.earliest(start, a.skind)
        if a.cstr == "CS_MSOA":
            es = max(es, cal.earliest((a.cstr_date, 0), a.skind))
        for p, rtype, lag in (link for link in a.preds if link[0].type != "LOE"):
            src, kind = (pos[p.code][0], p.skind) if rtype == "SS" else (pos[p.code][1], p.fkind)
            t = p.cal.time(src + lag, kind)
            es = max(es, cal.earliest(t, a.fkind) - dur if rtype == "FF" else cal.earliest(t, a.skind))
        es += (delays or {}).get(a.code, 0)
        pos[a.code] = (es, es + dur)
        if mandatory and a.cstr == "CS_MANDFIN":  # P6 pins both early and late finish to the date
            ef = cal.earliest((a.cstr_date, 1), a.fkind)
            pos[a.code] = (ef - dur, ef)


def backward(order, pos, finish):
    """Late start and finish positions of every activity still to finish."""
    late = {}
    for a in (a for a in reversed(order) if a.status != "TK_Complete"):
        cal, rem = a.cal, a.remaining if a.status == "TK_Active" else a.dur
        lf = cal.latest(finish, a.fkind)
        for s, rtype, lag in (link for link in a.succs if link[0].code in late):
            ls_s, lf_s = late[s.code]
            t = s.cal.time(lf_s, s.fkind) if rtype == "FF" else s.cal.time(ls_s, s.skind)
            if rtype != "SS":
                lf = min(lf, cal.latest(t, a.fkind) - lag)
            elif a.status == "TK_NotStart":
                lf = min(lf, cal.latest(t, a.skind) - lag + rem)
        if a.cstr == "CS_MANDFIN":
            lf = pos[a.code][1]
        late[a.code] = (lf - rem, lf)
    return late


def free_float_days(a, pos, total):
    slack = [total]
    for s, rtype, lag in (link for link in a.succs if link[0].type != "LOE"):
        t = s.cal.time(pos[s.code][1], s.fkind) if rtype == "FF" else s.cal.time(pos[s.code][0], s.skind)
        own, kind = (pos[a.code][0], a.skind) if rtype == "SS" else (pos[a.code][1], a.fkind)
        slack.append(a.cal.latest(t, kind) - lag - own)
    return max(0, min(slack)) if total > 0 else 0


def schedule(acts):
    """Baseline, current (actual or early) and late positions of every activity, and the project finish."""
    order, dd = topological(acts), (DATA_DATE, 0)
    base, built, now = {}, {}, {}
    forward(order, base, (NTP, 0), lambda a: a.dur, mandatory=False)
    started = [a for a in order if a.status != "TK_NotStart"]
    forward(started, built, (NTP, 0), lambda a: a.actual_days if a.status == "TK_Complete" else a.dur,
            delays={a.code: a.late_days for a in started})
    for a in started:  # completed work keeps its actual dates, work in progress resumes at the data date
        es, ef = built[a.code]
        assert a.cal.time(es, a.skind) < dd and (a.status != "TK_Complete" or a.cal.time(ef, a.fkind) <= dd)
        now[a.code] = (es, ef) if a.status == "TK_Complete" else (es, a.cal.earliest(dd, 0) + a.remaining)
    forward(order, now, dd, lambda a: a.dur, skip=set(now))
    last = max(order, key=lambda a: a.cal.time(now[a.code][1], a.fkind))
    late = backward(order, now, last.cal.time(now[last.code][1], last.fkind))
    for a in (a for a in acts if a.type == "LOE"):  # spans from its start activity to its finish activity
        (p, _, _), (f, _, _) = a.preds[0], a.succs[0]
        for pos in (base, now):
            pos[a.code] = (a.cal.earliest(p.cal.time(pos[p.code][0], p.skind), 0),
                           a.cal.earliest(f.cal.time(pos[f.code][1], f.fkind), 1))
        a.dur = base[a.code][1] - base[a.code][0]
        a.status = "TK_Active" if p.status != "TK_NotStart" else "TK_NotStart"
        a.remaining = now[a.code][1] - a.cal.earliest(dd, 0)
        late[a.code] = (now[a.code][1] - a.remaining, now[a.code][1])
    return base, now, late, last.cal.text(now[last.code][1], last.fkind)


def guid(key):
    return base64.b64encode(hashlib.md5(key.encode()).digest()).decode()[:22]


def qty(value):
    return f"{value:.6f}".rstrip("0").rstrip(".")


def cost(value):
    return f"{value:.4f}"


def xer_table(name, rows):
    """One table: its columns and shared values come from TABLES, the rest from each row."""
    template = [word.partition("=") for word in TABLES[name].split()]
    lines = ["%T\t" + name, "%F\t" + "\t".join(column for column, _, _ in template)]
    for row in rows:
        assert set(row) <= {column for column, _, _ in template}, (name, row)
        lines.append("%R\t" + "\t".join(str(row.get(column, value)) for column, _, value in template))
    return lines


def not_before_data_date(text):
    """Work that resumes on the data date starts at the data date, not at the start of that day's work."""
    data_date = f"{DATA_DATE} 08:00"
    return data_date if text[:10] == data_date[:10] and text < data_date else text


def task_rows(acts, base, now, late, ids):
    """TASK rows and their TASKRSRC assignments."""
    rsrc = {key: (5301 + i, rtype, rate) for i, (key, _, rtype, rate) in enumerate(RESOURCES)}
    tasks, assignments = [], []
    for a in acts:
        cal, hpd, (es, ef) = a.cal, a.cal.hours, now[a.code]
        t = dict(task_id=ids[a.code], wbs_id=ids[a.wbs], clndr_id=cal.clndr_id, status_code=a.status,
                 task_code=a.code, task_name=a.name, target_drtn_hr_cnt=a.dur * hpd, cstr_type=a.cstr,
                 task_type={"T": "TT_Task", "SM": "TT_Mile", "FM": "TT_FinMile", "LOE": "TT_LOE"}[a.type],
                 duration_type="DT_FixedDrtn" if a.type in ("SM", "FM") else "DT_FixedDUR2",
                 target_start_date=cal.text(base[a.code][0], a.skind), guid=guid(a.code),
                 target_end_date=cal.text(base[a.code][1], a.fkind), create_date=STAMP,
                 update_date="2026-03-02 16:40")
        if a.cstr:
            t["cstr_date"] = f"{a.cstr_date} {cal.periods[0][0] if a.cstr == 'CS_MSOA' else cal.periods[-1][1]}"
        start, finish = cal.text(es, a.skind), cal.text(ef, a.fkind)
        if a.status == "TK_Complete":
            done = 1.0
            t.update(phys_complete_pct=100, remain_drtn_hr_cnt=0, act_start_date=start, act_end_date=finish,
                     early_start_date=start, early_end_date=finish, late_start_date=start, late_end_date=finish)
        else:
            (ls, lf), rs = late[a.code], ef - a.remaining if a.status == "TK_Active" else es
            done = 1.0 - (ef - rs) / a.dur if a.dur else 0.0
            resume, late_start = (not_before_data_date(cal.text(pos, a.skind)) for pos in (rs, ls))
            t.update(phys_complete_pct=round(100 * done), remain_drtn_hr_cnt=(ef - rs) * hpd,
                     total_float_hr_cnt=(lf - ef) * hpd, free_float_hr_cnt=free_float_days(a, now, lf - ef) * hpd,
                     early_start_date=resume, early_end_date=finish, restart_date=resume, reend_date=finish,
                     late_start_date=late_start, late_end_date=cal.text(lf, a.fkind), rem_late_start_date=late_start,
                     rem_late_end_date=cal.text(lf, a.fkind), driving_path_flag="Y" if lf <= ef else "N")
            if a.status == "TK_Active":
                t["act_start_date"] = start
            else:
                start = resume
        work = {"RT_Labor": 0.0, "RT_Equip": 0.0, "RT_Mat": 0.0}
        for item in a.rsrc_text:  # crews work the whole duration; materials come as a total quantity
            key, amount = item.replace("=", "*").split("*")
            (rid, rtype, rate), hours = rsrc[key], a.dur * hpd
            units = float(amount) * (1 if "=" in item else hours)
            work[rtype] += units
            t.setdefault("rsrc_id", rid if rtype == "RT_Labor" else "")
            assignments.append(dict(
                taskrsrc_id=94100 + len(assignments), task_id=ids[a.code], rsrc_id=rid, target_qty=qty(units),
                act_reg_qty=qty(units * done), remain_qty=qty(units * (1 - done)), target_qty_per_hr=qty(units / hours),
                remain_qty_per_hr=qty(units / hours if done < 1 else 0), cost_per_qty=cost(rate),
                target_cost=cost(units * rate), act_reg_cost=cost(units * rate * done),
                remain_cost=cost(units * rate * (1 - done)), target_start_date=start, target_end_date=finish,
                rsrc_type=rtype, guid=guid(a.code + key), create_date=STAMP,
                **{k: t.get(k, "") for k in ("act_start_date", "act_end_date", "restart_date", "reend_date",
                                              "rem_late_start_date", "rem_late_end_date")}))
        for name, total in (("work_qty", work["RT_Labor"]), ("equip_qty", work["RT_Equip"])):
            t.update({"target_" + name: qty(total), "act_" + name: qty(total * done),
                      "remain_" + name: qty(total * (1 - done))})
        tasks.append(t)
    return tasks, assignments


def main():
    out_path = Path(sys.argv[1]) if len(sys.argv) > 1 else \
        Path(__file__).resolve().parent.parent / "examples" / "sample-project.xer"
    acts = load_network()
    base, now, late, finish = schedule(acts)
    ids = {short: 30410 + i for i, (short, _, _) in enumerate(WBS)}
    ids.update({a.code: 121300 + 10 * a.index for a in acts})
    code_ids = {trade: 8840 + i for i, trade in enumerate(TRADES)}
    tasks, assignments = task_rows(acts, base, now, late, ids)
    preds = [dict(task_pred_id=65200 + i, task_id=ids[a.code], pred_task_id=ids[p.code], pred_type="PR_" + rtype,
                  lag_hr_cnt=lag * p.cal.hours, aref=p.cal.text(now[p.code][1], p.fkind),
                  arls=a.cal.text(late.get(a.code, now[a.code])[0], a.skind))
             for i, (a, p, rtype, lag) in enumerate((a, *link) for a in acts for link in a.preds)]
    project_node = dict(wbs_id=30400, seq_num=0, proj_node_flag="Y", wbs_short_name="RVO-2026", parent_wbs_id=28730,
                        wbs_name="Riverside Office Building – Two-Storey Office, 2,400 m² GFA", guid=guid("RVO"))
    tables = {
        "CURRTYPE": [dict(curr_id=i, curr_symbol=symbol, curr_type=name, curr_short_name=short, base_exch_rate=rate)
                     for i, symbol, name, short, rate in [(1, "€", "Euro", "EUR", 1), (2, "$", "US Dollar", "USD",
                                                          1.0845), (3, "£", "Pound Sterling", "GBP", 0.8412)]],
        "OBS": [dict(guid=guid("OBS"))],
        "PROJECT": [dict(clndr_id=CAL[5].clndr_id, last_recalc_date=f"{DATA_DATE} 08:00", guid=guid("PROJECT"),
                         plan_start_date=f"{NTP} 08:00", plan_end_date=finish, scd_end_date=finish, add_date=STAMP,
                         last_schedule_date="2026-03-02 16:45")],
        "CALENDAR": [dict(clndr_id=c.clndr_id, default_flag="Y" if c.default else "N", clndr_name=c.name,
                          proj_id="" if c.default else PROJ_ID, clndr_type="CA_Base" if c.default else "CA_Project",
                          last_chng_date=STAMP, day_hr_cnt=c.hours, week_hr_cnt=c.hours * len(c.weekdays),
                          month_hr_cnt=172 if c.default else 258, year_hr_cnt=2000 if c.default else 3000,
                          clndr_data=c.clndr_data()) for c in CAL.values()],
        "SCHEDOPTIONS": [{}],
        "PROJWBS": [project_node] + [
            dict(wbs_id=ids[short], seq_num=10 * (i + 1), wbs_short_name=short.split(".")[-1], wbs_name=name,
                 parent_wbs_id=ids[parent] if parent else 30400, guid=guid(short))
            for i, (short, parent, name) in enumerate(WBS)],
        "RSRC": [dict(rsrc_id=5301 + i, guid=guid(key), rsrc_seq_num=i, rsrc_name=name, rsrc_short_name=key,
                      rsrc_type=rtype) for i, (key, name, rtype, _) in enumerate(RESOURCES)],
        "ACTVTYPE": [{}],
        "TASK": tasks,
        "ACTVCODE": [dict(actv_code_id=code_ids[trade], actv_code_name=trade, short_name=short, seq_num=10 * i,
                          total_assignments=sum(1 for a in acts if a.trade == trade))
                     for i, (trade, short) in enumerate(TRADES.items())],
        "TASKPRED": preds,
        "TASKRSRC": assignments,
        "TASKACTV": [dict(task_id=ids[a.code], actv_code_id=code_ids[a.trade]) for a in acts]}
    lines = ["ERMHDR\t22.12\t2026-03-02\tProject\tADMIN\tplanner\tdbxDatabaseNoName\tProject Management\tEUR"]
    for name, rows in tables.items():
        lines += xer_table(name, rows)
    out_path.parent.mkdir(parents=True, exist_ok=True)
    out_path.write_bytes(("\r\n".join(lines + ["%E"]) + "\r\n").encode("cp1252"))
    print(f"{out_path}: {len(acts)} activities, {len(preds)} relationships, {len(RESOURCES)} resources, "
          f"{len(assignments)} assignments, finish {finish}")


# The tables of a P6 22.12 export, columns in export order; "column=value" is the value all rows here share.
TABLES = {
    "CURRTYPE": "curr_id decimal_digit_cnt=2 curr_symbol decimal_symbol=. digit_group_symbol=, pos_curr_fmt_type=#1.1 "
                "neg_curr_fmt_type=(#1.1) curr_type curr_short_name group_digit_cnt=3 base_exch_rate",
    "OBS": "obs_id=565 parent_obs_id guid seq_num=0 obs_name=Enterprise obs_descr",
    "PROJECT": f"proj_id={PROJ_ID} fy_start_month_num=1 rsrc_self_add_flag=Y allow_complete_flag=Y "
    "rsrc_multi_assign_flag=Y checkout_flag=N project_flag=Y step_complete_flag=N cost_qty_recalc_flag=N "
    "batch_sum_flag=Y name_sep_char=. def_complete_pct_type=CP_Drtn proj_short_name=RVO-2026 acct_id orig_proj_id "
    "source_proj_id base_type_id clndr_id sum_base_proj_id task_code_base=1000 task_code_step=10 priority_num=10 "
    "wbs_max_sum_level=2 strgy_priority_num=500 last_checksum critical_drtn_hr_cnt=0 def_cost_per_qty=0.0000 "
    "last_recalc_date plan_start_date plan_end_date scd_end_date add_date last_tasksum_date fcst_start_date "
    "def_duration_type=DT_FixedDUR2 task_code_prefix=A guid def_qty_type=QT_Hour add_by_name=planner "
    "web_local_root_path proj_url def_rate_type=COST_PER_QTY add_act_remain_flag=N act_this_per_link_flag=Y "
    "def_task_type=TT_Task act_pct_link_flag=N critical_path_type=CT_TotFloat task_code_prefix_flag=Y "
    "def_rollup_dates_flag=Y use_project_baseline_flag=Y rem_target_link_flag=Y reset_planned_flag=N "
    "allow_neg_act_flag=N sum_assign_level=SL_Taskrsrc last_fin_dates_id fintmpl_id=1 last_baseline_update_date "
    "cr_external_key apply_actuals_date location_id last_schedule_date loaded_scope_level=7 export_flag=Y "
    "new_fin_dates_id baselines_to_export baseline_names_to_export next_data_date close_period_flag "
    "sum_refresh_date trsrcsum_loaded sumtask_loaded",
    "CALENDAR": "clndr_id default_flag clndr_name proj_id base_clndr_id last_chng_date clndr_type day_hr_cnt "
                "week_hr_cnt month_hr_cnt year_hr_cnt rsrc_private=N clndr_data",
    "SCHEDOPTIONS": f"schedoptions_id=1 proj_id={PROJ_ID} sched_outer_depend_type=SD_Both sched_open_critical_flag=N "
    "sched_lag_early_start_flag=Y sched_retained_logic=Y sched_setplantoforecast=N sched_float_type=FT_FF "
    "sched_calendar_on_relationship_lag=rcal_Predecessor sched_use_expect_end_flag=N sched_progress_override=N "
    "level_float_thrs_cnt=0 level_outer_assign_flag=N level_outer_assign_priority=5 level_over_alloc_pct=25 "
    "level_within_float_flag=N level_keep_sched_date_flag=Y level_all_rsrc_flag=N "
    "sched_use_project_end_date_for_float=Y enable_multiple_longest_path_calc=N limit_multiple_longest_path_calc=Y "
    "max_multiple_longest_path=10 use_total_float_multiple_longest_paths=Y key_activity_for_multiple_longest_paths "
    "LevelPriorityList=priority_type,ASC_BY_FIELD/ASC",
    "PROJWBS": f"wbs_id proj_id={PROJ_ID} obs_id=565 seq_num est_wt=1 proj_node_flag=N sum_data_flag=N "
    "status_code=WS_Open wbs_short_name wbs_name phase_id parent_wbs_id ev_user_pct=6 ev_etc_user_value=0.88 "
    "orig_cost=0.0000 indep_remain_total_cost=0.0000 ann_dscnt_rate_pct dscnt_period_type indep_remain_work_qty "
    "anticip_start_date anticip_end_date ev_compute_type=EC_Cmp_pct ev_etc_compute_type=EE_Rem_hr guid tmpl_guid "
    "plan_open_state",
    "RSRC": f"rsrc_id parent_rsrc_id clndr_id={CAL[5].clndr_id} role_id shift_id user_id pobs_id guid rsrc_seq_num "
    "email_addr employee_code office_phone other_phone rsrc_name rsrc_short_name rsrc_title_name def_qty_per_hr=1 "
    "cost_qty_type=QT_Hour ot_factor active_flag=Y auto_compute_act_flag=Y def_cost_qty_link_flag=Y ot_flag=N "
    "curr_id=1 unit_id rsrc_type location_id rsrc_notes load_tasks_flag=N level_flag=N last_checksum",
    "ACTVTYPE": f"actv_code_type_id={TRADE_TYPE_ID} actv_short_len=4 seq_num=0 actv_code_type=Trade "
    f"proj_id={PROJ_ID} wbs_id actv_code_type_scope=AS_Project",
    "TASK": f"task_id proj_id={PROJ_ID} wbs_id clndr_id phys_complete_pct rev_fdbk_flag=N est_wt=1 lock_plan_flag=N "
    "auto_compute_act_flag=N complete_pct_type=CP_Phys task_type duration_type status_code task_code task_name "
    "rsrc_id total_float_hr_cnt free_float_hr_cnt remain_drtn_hr_cnt act_work_qty remain_work_qty target_work_qty "
    "target_drtn_hr_cnt target_equip_qty act_equip_qty remain_equip_qty cstr_date act_start_date act_end_date "
    "late_start_date late_end_date expect_end_date early_start_date early_end_date restart_date reend_date "
    "target_start_date target_end_date rem_late_start_date rem_late_end_date cstr_type priority_type=PT_Normal "
    "suspend_date resume_date float_path float_path_order guid tmpl_guid cstr_date2 cstr_type2 driving_path_flag=N "
    "act_this_per_work_qty=0 act_this_per_equip_qty=0 external_early_start_date external_late_end_date "
    "create_date update_date create_user=planner update_user=planner location_id crt_path_num",
    "ACTVCODE": f"actv_code_id parent_actv_code_id actv_code_type_id={TRADE_TYPE_ID} actv_code_name short_name "
    "seq_num color=0000FF total_assignments",
    "TASKPRED": f"task_pred_id task_id pred_task_id proj_id={PROJ_ID} pred_proj_id={PROJ_ID} pred_type lag_hr_cnt "
    "comments float_path aref arls",
    "TASKRSRC": f"taskrsrc_id task_id proj_id={PROJ_ID} cost_qty_link_flag=Y role_id acct_id rsrc_id pobs_id "
    "skill_level remain_qty target_qty remain_qty_per_hr target_lag_drtn_hr_cnt=0 target_qty_per_hr act_ot_qty=0 "
    "act_reg_qty relag_drtn_hr_cnt=0 ot_factor cost_per_qty target_cost act_reg_cost act_ot_cost=0.0000 remain_cost "
    "act_start_date act_end_date restart_date reend_date target_start_date target_end_date rem_late_start_date "
    "rem_late_end_date rollup_dates_flag=Y target_crv remain_crv actual_crv ts_pend_act_end_flag=N guid "
    "rate_type=COST_PER_QTY act_this_per_cost=0.0000 act_this_per_qty=0 curv_id rsrc_type "
    "cost_per_qty_source_type=ST_Rsrc create_user=planner create_date has_rsrchours taskrsrc_sum_id",
    "TASKACTV": f"task_id actv_code_type_id={TRADE_TYPE_ID} actv_code_id proj_id={PROJ_ID}"}

if __name__ == "__main__":
    main()
